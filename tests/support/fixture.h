// Small game folders for tests: the start-up pictures made on the spot, so
// a test controls every file the game reads.
#pragma once
#include <string>

#include "backends/desktop/desktop_devices.h"
#include "backends/headless/headless.h"
#include "backends/posix/png_file.h"
#include "graphics/compose.h"
#include "platform/services.h"

namespace vmtest {

// A headless run on the desktop's own picture decoder and system faces.
class Run : private vm::DesktopDevices, public vm::HeadlessRun {
public:
    explicit Run(const std::string& gameDir, const std::string& tracePath = "")
        : HeadlessRun(gameDir, {pictures, *fonts}, tracePath) {}
};

class TempGameDir {
public:
    // With start-up pictures (font, mode, menu, button, submode) and a glyph
    // table of the given UTF-8 characters (one row); empty glyphs: none written.
    explicit TempGameDir(bool withStartupFiles = true, const std::string& glyphsUtf8 = "ABC");
    ~TempGameDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& rel) const { return path_ + "/" + rel; }
    void write(const std::string& rel, const std::string& bytes) const;
    void writePicture(const std::string& rel, int w, int h, uint32_t colour) const;
    void writeImage(const std::string& rel, const vm::Frame& f) const;
    bool exists(const std::string& rel) const;
    // A Standard MIDI file (format 0, 120 bpm) with one note lasting `millis`.
    void writeTune(const std::string& rel, int millis) const;
    // A short 16-bit PCM wave file.
    void writeWave(const std::string& rel, int millis = 100) const;
    // Every picture, tune and sound the game reads, as small stand-ins with
    // the right sizes (backgrounds 736 x 544 in distinct flat colours, the
    // portrait pair exact), so scene and menu tests need no generated assets.
    // Tunes last `tuneMillis` (the fanfares half of it).
    void writeAllAssets(int tuneMillis = 4000) const;
    std::string read(const std::string& rel) const;

private:
    std::string path_;
};

// A folder that nobody may write into for the life of this guard, root
// included: root gets a read-only bind mount of the folder over itself,
// anyone else loses the write permission. `skip` says why it could not be done.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    std::string skip;

private:
    std::string path_;
    bool mounted_ = false, chmodded_ = false;
};

// An environment variable set (or, with nullptr, unset) until the guard ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// The inode flags of chattr(1) (FS_IMMUTABLE_FL ...): false when this file
// system or user cannot set them.
bool setFileFlags(const std::string& path, int flags);

// The built game folder, when the build made one with assets.
std::string builtGameDir();
// Copies the built game folder into `to`, without settings files (a first
// start), without the tunes' renders (45 MB no headless run reads; a real
// window on the copy synthesizes its tunes) and, unless asked, without the
// executable.
void copyBuiltGame(const std::string& to, bool withExecutable = false);

}  // namespace vmtest
