/*
 * Turns a list of files into one pack and back, with both directions putting paths through the
 * same check. The writer checks every file before it builds any output, so a refusal never leaves
 * half a pack. The reader walks the entries in order, since each one's place is known only from
 * the lengths before it, and hands out views into the pack, whose bytes must therefore outlive the
 * result.
 */
#include "formats/pack.h"

#include <cstring>

#include "formats/utf8.h"

namespace vm {

namespace {

constexpr char kMagic[4] = {'V', 'M', 'P', 'K'};

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The reasons both writer and reader give (and the page gives the same).
std::optional<std::string> pathFault(std::string_view path, uint64_t number) {
    // `number` counts from 1, as both callers pass it.
    if (path.empty()) return "file " + std::to_string(number) + " has no name";
    if (!isValidUtf8(path)) return "the name of file " + std::to_string(number) + " is not UTF-8";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writePack(std::span<const PackedFile> files, std::string* why) {
    auto fail = [&](std::string text) -> std::optional<std::string> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (files.size() > UINT32_MAX) return fail("too many files for a pack");
    size_t total = 8;
    for (size_t i = 0; i < files.size(); ++i) {
        if (auto fault = pathFault(files[i].path, i + 1)) return fail(*fault);
        // Each length is stored in 32 bits; a larger one would be cut by the casts below and put
        // the reader out of step.
        if (files[i].path.size() > UINT32_MAX || files[i].bytes.size() > UINT32_MAX)
            return fail(std::string(files[i].path) + " is too large for a pack");
        total += 8 + files[i].path.size() + files[i].bytes.size();
    }
    std::string out(kMagic, sizeof kMagic);
    out.reserve(total);
    putLe32(out, uint32_t(files.size()));
    for (const PackedFile& f : files) {
        putLe32(out, uint32_t(f.path.size()));
        out += f.path;
        putLe32(out, uint32_t(f.bytes.size()));
        out.append(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    }
    return out;
}

PackRead readPack(std::span<const uint8_t> pack) {
    PackRead r;
    auto fail = [&](std::string text) {
        // Entries read before the fault are dropped, so a caller never gets part of a pack.
        r.files.clear();
        r.why = std::move(text);
        return r;
    };
    if (pack.size() < 8 || std::memcmp(pack.data(), kMagic, sizeof kMagic) != 0) return fail("not a pack (no VMPK at its start)");
    const uint32_t n = le32(pack.data() + 4);
    // Offsets in 64 bits: a length near 2^32 must not wrap round (the browser's size_t is 32 bits).
    const uint64_t size = pack.size();
    uint64_t at = 8;
    auto which = [&](uint64_t i) { return "file " + std::to_string(i) + " of " + std::to_string(n); };
    // i has 64 bits so that the loop can end even when n is 2^32 - 1. A false count sets no memory
    // aside; the first entry past the end stops the loop.
    for (uint64_t i = 1; i <= n; ++i) {
        if (at + 4 > size) return fail("it ends before " + which(i));
        const uint64_t pathLength = le32(pack.data() + at);
        // The 8 covers both length fields, so this one check also makes the read of the bytes'
        // length safe to do.
        if (at + 8 + pathLength > size) return fail("it ends inside the name of " + which(i));
        const std::string_view path(reinterpret_cast<const char*>(pack.data() + at + 4), size_t(pathLength));
        if (auto fault = pathFault(path, i)) return fail(*fault);
        const uint64_t length = le32(pack.data() + at + 4 + pathLength);
        // With one file "a" of 3 bytes: at = 8, the second length lies at 13, the bytes start at
        // 17 and end at 20, which must be the pack's size.
        const uint64_t start = at + 8 + pathLength;
        if (start + length > size) return fail("it ends inside " + std::string(path));
        r.files.push_back({path, pack.subspan(size_t(start), size_t(length))});
        at = start + length;
    }
    if (at != size) return fail(std::to_string(size - at) + " bytes after the last file");
    return r;
}

}  // namespace vm
