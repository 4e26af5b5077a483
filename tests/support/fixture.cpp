/*
 * Builds disposable game folders for tests, and temporarily takes write access from a folder or
 * changes an environment variable. A TempGameDir lives under the system's temporary directory, is
 * filled through write and writeImage, which the other writers call, and is deleted with its
 * object. ReadOnlyFolder and ScopedEnv note in their constructors what they did, and their
 * destructors act on those notes. A ReadOnlyFolder on a TempGameDir must therefore be declared
 * after it, so that write access is back before the folder is removed.
 */
#include "tests/support/fixture.h"

#include "asset_list.h"
#include "formats/wav.h"
#include "tests/support/smf_writer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace vmtest {

TempGameDir::TempGameDir(bool withStartupFiles, const std::string& glyphs) {
    std::string tmpl = (fs::temp_directory_path() / "valmerio-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it gets the string's own buffer and tmpl holds the
    // real path afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    for (std::string_view d : ag::kAssetFolders) fs::create_directories(path_ + "/" + std::string(d));
    if (!withStartupFiles) return;
    writePicture("font/font", 32 * 16, 32 * 4, 0xFFFFFF);
    writePicture("charact/mode.dsg", 512, 192, 0x336699);
    writePicture("charact/menu.dsg", 256, 96, 0x993366);
    writePicture("charact/button.dsg", 32, 32, 0xFFCC00);
    writePicture("charact/submode.dsg", 384, 192, 0x669933);
    if (!glyphs.empty()) write("font/word_t", "1,16\r\n" + glyphs + "\r\n");
}

TempGameDir::~TempGameDir() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempGameDir::write(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(file(rel)).parent_path());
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

std::string TempGameDir::read(const std::string& rel) const {
    std::ifstream i(file(rel), std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened reads as an empty string, the same as an empty file; exists()
    // tells the two apart.
    ss << i.rdbuf();
    return ss.str();
}

ReadOnlyFolder::ReadOnlyFolder(const std::string& path) : path_(path) {
    // Root passes over permission bits, so chmod would not keep it from writing.
    if (::geteuid() == 0) {
        mounted_ = ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!mounted_) {
            skip = "cannot bind-mount " + path + " (no mount permission here)";
            return;
        }
        // The first bind call ignores MS_RDONLY, so read-only takes this second call, which
        // changes this mount only and not the file system below it. If it fails, mounted_ stays
        // true and the destructor still unmounts.
        if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            skip = "cannot make the bind mount of " + path + " read-only";
    } else {
        chmodded_ = ::chmod(path.c_str(), 0555) == 0;
        if (!chmodded_) skip = "cannot take the write permission from " + path;
    }
    // The calls can succeed and the folder still be writable, for instance for a user with
    // capabilities that override permissions, so the result is tested too.
    if (skip.empty() && ::access(path.c_str(), W_OK) == 0) skip = path + " stays writable";
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (chmodded_) ::chmod(path_.c_str(), 0755);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) {
        had_ = true;
        // Copied now, because setenv may invalidate the pointer from getenv; had_ keeps an unset
        // variable apart from an empty one.
        old_ = v;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
}

bool setFileFlags(const std::string& path, int flags) {
    // O_NONBLOCK keeps the open from hanging on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int now = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0;
    // The file's other flags are kept; immutable and append-only are cleared first, so flags of 0
    // removes both.
    now = (now & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | flags;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0;
    ::close(fd);
    return ok;
}

std::string builtGameDir() { return VALMERIO_GAME_DIR; }

void copyBuiltGame(const std::string& to, bool withExecutable) {
    for (const auto& e : fs::recursive_directory_iterator(builtGameDir())) {
        const auto rel = fs::relative(e.path(), builtGameDir());
        // continue does not keep the iterator out of a skipped folder, so the prefix test also has
        // to catch the entries below midi/rendered.
        if ((rel == "valmerio" && !withExecutable) || rel == "D_System" || rel == "fontcfg.txt" ||
            rel.string().starts_with("midi/rendered"))
            continue;
        // A folder is visited before its contents, so it exists when its files are copied. Files
        // at the top need `to` itself to exist already.
        if (e.is_directory()) fs::create_directories(fs::path(to) / rel);
        else fs::copy_file(e.path(), fs::path(to) / rel, fs::copy_options::overwrite_existing);
    }
}

}  // namespace vmtest

namespace vmtest {

void TempGameDir::writeTune(const std::string& rel, int millis) const {
    write(rel, makeSmf({{0, millis, 60, 100}}));  // piano, 120 quarters a minute
}

void TempGameDir::writeWave(const std::string& rel, int millis) const {
    const int rate = 22050;
    std::vector<int16_t> pcm(size_t(rate * millis / 1000));
    // A square wave: 25 samples low, 25 high, so 22050 / 50 = 441 Hz. The default 100 ms gives
    // 2205 samples.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i / 25) % 2 ? 8000 : -8000;
    write(rel, vm::wavFile(pcm, rate, 1));
}

void TempGameDir::writeAllAssets(int tuneMillis) const {
    uint32_t colour = 0x203040;
    // The unsigned product wraps, which gives the same colours on every run; the final OR keeps
    // each channel at 0x40 or more, clear of the portrait's exact black.
    auto next = [&] { colour = (colour * 1103515245u + 12345u) & 0xFFFFFF; return colour | 0x404040; };
    // The backgrounds and the episodes' pictures, each a colour of its own.
    for (const ag::Asset& a : ag::kAssets)
        if (a.kind == ag::AssetKind::Picture && a.path.starts_with("graphic/"))
            writePicture(std::string(a.path), a.width, a.height, next());
    // Portrait: a 300 x 500 figure (a filled ellipse-ish block) on exact black; mask the reverse.
    vm::Frame portrait{300, 500, std::vector<uint32_t>(300 * 500, 0)}, mask{300, 500, std::vector<uint32_t>(300 * 500, 0xFFFFFF)};
    for (int y = 40; y < 500; ++y)
        for (int x = 60; x < 240; ++x) {
            portrait.pixels[size_t(y * 300 + x)] = 0xC08060;
            mask.pixels[size_t(y * 300 + x)] = 0;
        }
    writeImage("charact/Gabe_1.dsg", portrait);
    writeImage("charact/Gabe_1m.dsg", mask);
    writePicture("charact/Choice.dsg", 600, 48, next());
    writePicture("charact/Choice2.dsg", 600, 48, next());
    writePicture("charact/gararry1.dsg", 240, 64, next());
    writePicture("charact/gararry2.dsg", 240, 64, next());
    for (const ag::Asset& a : ag::kAssets) {
        if (a.kind == ag::AssetKind::Tune) writeTune(std::string(a.path), tuneMillis);
        if (a.kind == ag::AssetKind::Ending) writeTune(std::string(a.path), tuneMillis / 2);
        if (a.kind == ag::AssetKind::Sound) writeWave(std::string(a.path));
    }
    for (const ag::Asset& a : ag::kAssets)
        if (a.kind == ag::AssetKind::Bonus) writePicture(std::string(a.path), 64, 96, next());
}

}  // namespace vmtest
