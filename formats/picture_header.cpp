// What every picture decoder checks before it decodes: the kind of picture
// by its first bytes, the size its header declares, and, for a PNG, that
// every chunk lies within the file.
#include "formats/picture_header.h"

#include <cstring>

namespace vm {

namespace {

uint32_t be16(PictureBytes d, size_t i) { return uint32_t(d[i]) << 8 | d[i + 1]; }
uint32_t be32(PictureBytes d, size_t i) { return be16(d, i) << 16 | be16(d, i + 2); }
uint32_t le16(PictureBytes d, size_t i) { return uint32_t(d[i]) | uint32_t(d[i + 1]) << 8; }
uint32_t le32(PictureBytes d, size_t i) { return le16(d, i) | le16(d, i + 2) << 16; }

}  // namespace

bool isPng(PictureBytes d) { return d.size() >= 8 && std::memcmp(d.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isBmp(PictureBytes d) { return d.size() >= 2 && d[0] == 'B' && d[1] == 'M'; }
// The start-of-image marker followed at once by the next one, as every
// JPEG writer begins; with the first two bytes alone, text behind them
// passed for a JPEG.
bool isJpeg(PictureBytes d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

namespace {

// Every chunk lies within the file, up to IEND. The PNG reader's source
// does not tell libpng when the bytes have run out, so a chunk that runs
// past the end would have it inflate stale buffers for a minute or more.
bool pngChunksWithinFile(PictureBytes d) {
    for (size_t i = 8; i + 12 <= d.size();) {
        const uint32_t length = be32(d, i);
        if (length > d.size() - i - 12) return false;
        const bool end = std::memcmp(&d[i + 4], "IEND", 4) == 0;
        i += 12 + size_t(length);
        if (end) return true;
    }
    return false;
}
}  // namespace

// Read as the decoders read it: a PNG's IHDR; a BMP's 16-bit sizes in the
// old 12-byte core header, else its 32-bit ones (a negative height is a
// top-down picture); a JPEG's first frame header.
std::optional<PictureSize> declaredPictureSize(PictureBytes d) {
    if (isPng(d)) {
        if (d.size() < 24) return std::nullopt;
        return PictureSize{be32(d, 16), be32(d, 20)};
    }
    if (isBmp(d)) {
        if (d.size() < 18) return std::nullopt;
        if (le32(d, 14) == 12) {
            if (d.size() < 22) return std::nullopt;
            return PictureSize{le16(d, 18), le16(d, 20)};
        }
        if (d.size() < 26) return std::nullopt;
        const int32_t w = int32_t(le32(d, 18)), h = int32_t(le32(d, 22));
        return PictureSize{uint32_t(w < 0 ? -int64_t(w) : w), uint32_t(h < 0 ? -int64_t(h) : h)};
    }
    if (isJpeg(d)) {
        for (size_t i = 2; i + 9 < d.size();) {
            if (d[i] != 0xFF) { ++i; continue; }
            const uint8_t m = d[i + 1];
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
                return PictureSize{be16(d, i + 7), be16(d, i + 5)};
            if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7) || m == 0xFF) { i += m == 0xFF ? 1 : 2; continue; }
            i += 2 + be16(d, i + 2);
        }
    }
    return std::nullopt;
}

// The last scan of a JPEG is followed by its end marker. Inside a scan
// 0xFF is always followed by 0x00 or a restart marker, so neither a start
// of scan nor an end marker can appear by chance there; the decoder itself
// fills a cut picture with grey and calls it a success.
static bool jpegEndsWhole(PictureBytes d) {
    size_t lastScan = 0;
    for (size_t i = 2; i + 1 < d.size(); ++i)
        if (d[i] == 0xFF && d[i + 1] == 0xDA) lastScan = i;
    if (lastScan == 0) return false;
    for (size_t i = lastScan + 2; i + 1 < d.size(); ++i)
        if (d[i] == 0xFF && d[i + 1] == 0xD9) return true;
    return false;
}

std::optional<std::string> pictureRefusal(PictureBytes data) {
    if (data.empty()) return "empty file";
    if (!isPng(data) && !isJpeg(data) && !isBmp(data)) return "not a PNG, JPEG or BMP picture";
    // The size is known before any decoder allocates for it: a header too
    // damaged to give one cannot make a decoder ask for gigabytes.
    const auto size = declaredPictureSize(data);
    if (!size) return "a damaged picture header (no size in it)";
    if (isPng(data) && !pngChunksWithinFile(data)) return "a damaged PNG (it ends inside a chunk, or before its end chunk)";
    if (isJpeg(data) && !jpegEndsWhole(data)) return "a damaged JPEG (it ends before its last scan does)";
    if (size->width > kMaxPictureSide || size->height > kMaxPictureSide)
        return "picture too large (" + std::to_string(size->width) + " x " + std::to_string(size->height) + ")";
    return std::nullopt;
}

}  // namespace vm
