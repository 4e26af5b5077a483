#include "backends/headless/recorder.h"

#include <cstdio>

#include "backends/headless/headless.h"
#include "backends/posix/png_file.h"

namespace vm {

namespace {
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
        out_ << "# " << name << " at the start: " << (bytes ? "(hex) " + hex(*bytes) : std::string("none")) << "\n";
    }
    // Tunes end where the device found their ends, below; without a
    // synthesizer no tune plays at all.
    out_ << "at 0 music " << (silent ? "silent" : "recorded") << "\n" << std::flush;
    return true;
}

void Recorder::line(uint64_t gameMs, const std::string& command) {
    if (on()) out_ << "at " << gameMs << " " << command << "\n" << std::flush;
}

void Recorder::key(uint64_t at, bool down, int vk, const char* padName) {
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
    line(at, "state " + path_ + ".replay.json");
    line(at, "shot " + path_ + ".replay.png");
    line(at, "quit");
    out_.close();
    std::ofstream(path_ + ".final.json", std::ios::binary | std::ios::trunc) << driver.game().stateJson();
    Frame f;
    driver.compose(f);
    writePng(f, path_ + ".final.png");
}

}  // namespace vm
