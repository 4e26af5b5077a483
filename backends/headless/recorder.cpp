/*
 * Turns a live session into the lines of a headless script. A commented header and the music mode
 * come first, then one timed line per observed event, and closing adds the last commands and saves
 * the window's own state and picture. Every line passes through write, which gives up after the
 * first failure, and failure_ holds the reason for whoever runs the session.
 */
#include "backends/headless/recorder.h"

#include <cstdio>

#include "backends/headless/headless.h"
#include "backends/posix/png_file.h"
#include "backends/posix/posix_files.h"

namespace vm {

namespace {
// Two lower-case digits and a space per byte, with the last space dropped: bytes 10 and 255 give
// "0a ff". No bytes give an empty string.
std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}
}  // namespace

bool Recorder::open(const std::string& path, FileSystem& files, bool silent, std::string& why) {
    path_ = path;
    FileError err = FileError::None;
    if (!out_.open(path, &err)) {
        why = "cannot write the recording " + path + ": " + fileErrorText(err);
        return false;
    }
    const std::string name = baseName(path);
    write("# A session of ヴァルメリオ, recorded in the real window. Replay it on a copy of the game");
    write("# folder that holds these settings files as they were when it began:");
    write("#   valmerio --headless --script " + name + " --game-dir COPY --trace trace.txt");
    for (const char* file : kPlayerFiles) {
        FileError readErr = FileError::None;
        const auto bytes = files.read(file, &readErr);
        write(std::string("# ") + file + " at the start: " + (bytes ? "(hex) " + hex(*bytes) : std::string("none")));
    }
    // Tunes end where the device found their ends, below; without a
    // synthesizer no tune plays at all.
    write(std::string("at 0 music ") + (silent ? "silent" : "recorded"));
    // The writes above return nothing; a failure in one of them shows up here, in failure_.
    if (!failure_.empty()) {
        why = "cannot write the recording " + path + ": " + out_.why();
        return false;
    }
    return true;
}

void Recorder::write(const std::string& text) {
    // Nothing follows a line that failed, so the recording stays an unbroken beginning of the
    // session.
    if (on() && !out_.failed() && !out_.line(text))
        failed("the recording " + path_, out_.why() + "; the session ends there (the recording keeps its lines up to the last whole one)");
}

void Recorder::failed(const std::string& file, const std::string& why) {
    if (failure_.empty()) failure_ = "cannot write " + file + ": " + why;
}

void Recorder::line(uint64_t gameMs, const std::string& command) { write("at " + std::to_string(gameMs) + " " + command); }

void Recorder::key(uint64_t at, bool down, int vk, const char* padName) {
    // The pad's name wins over the key it stands for, so the script keeps which of the two was
    // used.
    std::string word = padName ? padName : scriptKeyName(vk);
    // The game takes every other key alike (any other key): the script says "escape".
    if (word.empty()) word = "escape";
    line(at, std::string(down ? "down " : "up ") + word);
}

void Recorder::pointer(uint64_t at, int x, int y, PointerButton button) {
    line(at, std::string(button == PointerButton::Primary ? "click " : "rclick ") + std::to_string(x) + " " +
                 std::to_string(y));
}

void Recorder::closing(uint64_t at, Driver& driver) {
    if (!on()) return;
    // Named relative to the script: the replay writes them beside it.
    const std::string name = baseName(path_);
    // A recording run.txt asks for run.txt.replay.json and run.txt.replay.png, names that differ
    // from the run.txt.final files written below, so a replay beside them overwrites neither.
    line(at, "state " + name + ".replay.json");
    line(at, "shot " + name + ".replay.png");
    line(at, "quit");
    // From here on() is false, so an event that still arrives adds no line after "quit".
    out_.close();
    // Each whole, or not at all.
    const std::string state = path_ + ".final.json", picture = path_ + ".final.png";
    // A failure here does not keep the picture from being tried; if both fail, the first reason
    // stands.
    if (const std::string why = writeWholeFile(state, driver.game().stateJson()); !why.empty()) failed(state, why);
    Frame f;
    driver.compose(f);
    const std::string png = pngBytes(f);
    if (const std::string why = png.empty() ? "the picture could not be packed" : writeWholeFile(picture, png); !why.empty())
        failed(picture, why);
}

}  // namespace vm
