// A pack: files of the game folder in one file, as the browser edition's
// site serves them (tools/web_assets writes them; the page reads them, in
// backends/web/site/page.js, by the same rules).
//
// "VMPK", a count, then for each file the length of its path, the path
// (UTF-8, not empty), the length of its bytes and the bytes; nothing after
// the last file. Numbers are 32 bits, little-endian.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

struct PackedFile {
    std::string_view path;  // in the game folder, '/' between folders
    std::span<const uint8_t> bytes;
};

// nullopt with the reason for a path that is empty or not UTF-8, or a file
// too large for the format.
std::optional<std::string> writePack(std::span<const PackedFile> files, std::string* why = nullptr);

// The files are views of the pack's bytes. On a damaged pack, no files and
// the reason, naming the file it is damaged at when it has come so far.
struct PackRead {
    std::vector<PackedFile> files;
    std::string why;
    bool ok() const { return why.empty(); }
};
PackRead readPack(std::span<const uint8_t> pack);

}  // namespace vm
