// PNG files of frames: 8-bit RGB, each row with the filter that leaves the
// smallest sum of bytes (as libpng chooses), deflated by zlib.
#include "backends/posix/png_file.h"

#include <zlib.h>

#include <cstdlib>
#include <string>

#include "backends/posix/outputs.h"

namespace vm {

namespace {

// Most significant byte first, as PNG stores its integers: 258 goes out as 00 00 01 02.
void putBe32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s));
}

// The length counts `data` alone, while the CRC covers the type and the data but not the length;
// `start` marks where the type begins.
void chunk(std::string& out, const char* type, const std::string& data) {
    putBe32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    putBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), uInt(out.size() - start))));
}

// Picks the neighbour nearest to a + b - c; ties go to a, then b, an order decoders share. With
// a=10, b=20, c=15 the estimate is 15, so c wins.
uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One row filtered five ways; the one whose bytes, read as signed, sum to
// the least is kept.
void filterRow(const uint8_t* row, const uint8_t* up, size_t n, std::string& out, std::string& trial) {
    size_t best = SIZE_MAX;
    std::string kept;
    for (int f = 0; f <= 4; ++f) {
        trial.assign(1, char(f));
        size_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            // Three bytes back is the same colour of the pixel to the left; neighbours outside the
            // picture count as 0.
            const int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = up && i >= 3 ? up[i - 3] : 0;
            const int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paeth(a, b, c);
            // Wraps modulo 256, which a decoder undoes by adding: 5 - 10 is stored as 251 and adds
            // 5 to the sum.
            const uint8_t v = uint8_t(row[i] - pred);
            trial.push_back(char(v));
            sum += v < 128 ? v : 256 - v;
        }
        // Strictly less, so a tie keeps the lower filter number.
        if (sum < best) {
            best = sum;
            kept.swap(trial);
        }
    }
    out += kept;
}

}  // namespace

std::string pngBytes(const Frame& f) {
    const size_t n = size_t(f.width) * 3;
    std::string raw, trial;
    raw.reserve((n + 1) * size_t(f.height));
    std::vector<uint8_t> row(n), up(n);
    for (int y = 0; y < f.height; ++y) {
        const uint32_t* px = &f.pixels[size_t(y) * size_t(f.width)];
        for (int x = 0; x < f.width; ++x) {
            row[size_t(x) * 3] = uint8_t(px[x] >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(px[x] >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(px[x]);
        }
        filterRow(row.data(), y ? up.data() : nullptr, n, raw, trial);
        // The next row is predicted from this one's unfiltered bytes; the old buffer is wholly
        // overwritten.
        row.swap(up);
    }
    // Room for the worst case; compress2 then sets `packedSize` to the length really used.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 9) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBe32(header, uint32_t(f.width));
    putBe32(header, uint32_t(f.height));
    // The explicit 5 keeps the zero bytes, at which the literal would otherwise end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, adaptive filters, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

bool writePng(const Frame& f, const std::string& path) {
    const std::string bytes = pngBytes(f);
    // An empty string means failure from pngBytes but success from writeWholeFile.
    return !bytes.empty() && writeWholeFile(path, bytes).empty();
}

}  // namespace vm
