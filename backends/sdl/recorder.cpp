/*
 * Writes a session as a replayable text script, one timed command a line. A successful open() must
 * come first, since at() and finish() do nothing while the stream is closed. finish() adds the
 * closing commands, closes the script and then saves the game's own state and picture.
 */
#include "backends/sdl/recorder.h"

#include <cstdio>

#include "backends/headless/png.h"
#include "graphics/compose.h"
#include "shell/game.h"

namespace vm {

namespace {
std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        s += buf;
    }
    // Drops the last separator, so bytes 10 and 255 give "0a ff"; pop_back on an empty string
    // would be undefined.
    if (!s.empty()) s.pop_back();
    return s;
}
}  // namespace

bool Recorder::open(const std::string& path, FileSystem& files, bool silent, std::string& why) {
    path_ = path;
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) {
        why = "cannot write the recording " + path;
        return false;
    }
    out_ << "# A session of ヴァルメリオ, recorded in the real window. Replay it on a copy of the game\n"
            "# folder that holds these settings files as they were when it began:\n"
            "#   valmerio --headless --script " << path << " --game-dir COPY --trace trace.txt\n";
    for (const char* name : kPlayerFiles) {
        FileError err = FileError::None;
        const auto bytes = files.read(name, &err);
        // An empty file leaves nothing after "(hex)", which keeps it distinct from "none".
        out_ << "# " << name << " at the start: " << (bytes ? "(hex) " + hex(*bytes) : std::string("none")) << "\n";
    }
    // Tunes end where the device found their ends, below; without a
    // synthesizer no tune plays at all.
    out_ << "at 0 music " << (silent ? "silent" : "recorded") << "\n" << std::flush;
    return true;
}

void Recorder::at(uint64_t gameMs, const std::string& command) {
    // Flushing each line keeps the script usable up to the last event if the process dies.
    if (on()) out_ << "at " << gameMs << " " << command << "\n" << std::flush;
}

void Recorder::finish(uint64_t gameMs, Game& game) {
    if (!on()) return;
    // These lines must precede the close, or at() would drop them.
    at(gameMs, "state " + path_ + ".replay.json");
    at(gameMs, "shot " + path_ + ".replay.png");
    at(gameMs, "quit");
    out_.close();
    std::ofstream(path_ + ".final.json", std::ios::binary | std::ios::trunc) << game.stateJson();
    Frame f;
    composeFrame(game, f);
    writePng(f, path_ + ".final.png");
}

}  // namespace vm
