/*
 * Gives a test a game folder of its own under the system's temporary directory and deletes it with
 * the object. The constructor makes the subfolders and, on request, single-colour startup
 * pictures; the test then adds or reads files by paths relative to that folder.
 */
#include "tests/fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vmtest {

TempGameDir::TempGameDir(bool withStartupFiles, const std::string& glyphs) {
    // mkdtemp replaces the X's in this very string, so tmpl holds the real folder name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "valmerio-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    for (const char* d : {"graphic/background", "graphic/event", "graphic/omake", "charact", "font", "midi", "se", "voice"})
        fs::create_directories(path_ + "/" + d);
    if (!withStartupFiles) return;
    writePicture("font/font", 32 * 16, 32 * 4, 0xFFFFFF);
    writePicture("charact/mode.dsg", 512, 192, 0x336699);
    writePicture("charact/menu.dsg", 256, 96, 0x993366);
    writePicture("charact/button.dsg", 32, 32, 0xFFCC00);
    writePicture("charact/submode.dsg", 384, 192, 0x669933);
    // Without glyphs no font/word_t is written at all, not even an empty one.
    if (!glyphs.empty()) write("font/word_t", "1,16\r\n" + glyphs + "\r\n");
}

TempGameDir::~TempGameDir() {
    // With an error code remove_all does not throw on a failed removal, which inside a destructor
    // would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempGameDir::write(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(file(rel)).parent_path());
    // Binary mode keeps line ends such as the "\r\n" above byte for byte.
    std::ofstream o(file(rel), std::ios::binary | std::ios::trunc);
    o << bytes;
}

void TempGameDir::writePicture(const std::string& rel, int w, int h, uint32_t colour) const {
    vm::Frame f;
    f.width = w;
    f.height = h;
    f.pixels.assign(size_t(w) * size_t(h), colour);
    writeImage(rel, f);
}

void TempGameDir::writeImage(const std::string& rel, const vm::Frame& f) const {
    fs::create_directories(fs::path(file(rel)).parent_path());
    if (!vm::writePng(f, file(rel))) throw std::runtime_error("cannot write " + rel);
}

bool TempGameDir::exists(const std::string& rel) const { return fs::exists(file(rel)); }

// A file that cannot be opened reads as an empty string; exists() tells it from an empty file.
std::string TempGameDir::read(const std::string& rel) const {
    std::ifstream i(file(rel), std::ios::binary);
    std::stringstream ss;
    ss << i.rdbuf();
    return ss.str();
}

std::string builtGameDir() { return VALMERIO_GAME_DIR; }

}  // namespace vmtest
