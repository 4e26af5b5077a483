/*
 * Runs the game without a window, on a virtual clock that moves only when told to. HeadlessRun
 * hands its own files and headless music and waves, with the caller's picture and font devices, to
 * a Driver, then passes it input and time and writes pictures, state dumps and a trace.
 * runHeadlessScript reads and checks a whole script and its outputs first, then starts the run,
 * advances to each command's time, carries it out and closes the game. Every failed write goes
 * through wrote(), whose stored message stops the clock in advanceTo, ends the script loop and
 * decides the exit status.
 */
#include "backends/headless/headless.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "backends/posix/outputs.h"
#include "platform/keys.h"

namespace vm {

HeadlessRun::HeadlessRun(const std::string& gameDir, HeadlessDevices devices, const std::string& tracePath)
    : files_(gameDir),
      music_(makeHeadlessMusic([this] { return now(); }, *this)),
      waves_(makeHeadlessWaves(*this)) {
    // Opened ahead of the Driver, so that the file is ready for whatever the Driver's construction
    // may trace. runHeadlessScript passes no path here: it opens the trace itself after its checks
    // and looks at the result.
    if (!tracePath.empty()) openTrace(tracePath);
    driver_ = std::make_unique<Driver>(Services{files_, devices.pictures, devices.fonts, *music_, *waves_, *this},
                                       Driver::Clock::Exact);
}

HeadlessRun::~HeadlessRun() = default;

bool HeadlessRun::openTrace(const std::string& path) { return traceFile_.open(path); }

void HeadlessRun::trace(const std::string& line) {
    // Stamped with virtual time, not real time: a repaint at 1500 ms gives "1500 repaint".
    std::string l = std::to_string(now()) + " " + line;
    // After one failure the file gets no further lines. wrote() itself traces nothing, so
    // reporting the failure cannot lead back here.
    if (traceFile_.isOpen() && !traceFile_.failed() && !traceFile_.line(l))
        wrote("the trace", traceFile_.path(), traceFile_.why());
    // Moves the line away, so this has to come after the write to the file.
    if (keepTraceInMemory) trace_.push_back(std::move(l));
}

// Said once, for the first output that fails: the run ends with it.
bool HeadlessRun::wrote(const std::string& what, const std::string& name, const std::string& why) {
    // An empty reason means the write succeeded, so callers can pass a writer's result straight
    // in.
    if (why.empty()) return true;
    if (outputFailure_.empty()) {
        outputFailure_ = "cannot write " + what + " " + name + ": " + why + "; the run ends here, at " +
                         std::to_string(now()) + " ms";
        if (what == "the trace") outputFailure_ += " (the trace keeps its lines up to the last whole one)";
        std::cerr << "valmerio: " << outputFailure_ << "\n";
    }
    return false;
}

void HeadlessRun::warn(const std::string& line) {
    std::cerr << "valmerio: " << line << "\n";
    warnings_.push_back(line);
}

bool HeadlessRun::traced(const std::string& needle) const {
    // Matches anywhere in a line, its time stamp included, and sees only lines collected while
    // keepTraceInMemory was set.
    return std::any_of(trace_.begin(), trace_.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

void HeadlessRun::start() { driver_->start(0); }

// The game's clock is the firing's deadline while its handler runs. While a
// trace is written, one deadline at a time, so that a trace that fails
// ends the run at the firing that found it.
void HeadlessRun::advanceTo(uint64_t ms) {
    while (traceFile_.isOpen() && outputFailure_.empty() && driver_->running()) {
        // With ms = 100 and deadlines at 40 and 80, the loop stops at each and looks for a
        // failure. A deadline at exactly 100 is left to the last call below.
        const uint64_t next = driver_->timers().nextDeadline();
        if (next >= ms) break;
        driver_->advanceTo(next);
        if (driver_->timers().nextDeadline() <= next) break;  // nothing moved: the timers are off
    }
    // Covers the rest of the way, or the whole of it when no trace is open. After a failure the
    // clock stays where it was found.
    if (outputFailure_.empty()) driver_->advanceTo(ms);
}

void HeadlessRun::keyDown(int vk) {
    // The observer is told before the driver acts, with the time at which the key arrives.
    if (onKey) onKey(now(), true, vk);
    driver_->keyDown(vk, now());
}

void HeadlessRun::keyUp(int vk) {
    if (onKey) onKey(now(), false, vk);
    driver_->keyUp(vk, now());
}

void HeadlessRun::click(int x, int y, PointerButton button) { driver_->pointer(x, y, button, now()); }

void HeadlessRun::tap(int vk) {
    // Press and release carry the same virtual time. Unlike keyDown and keyUp alone, tap then
    // moves the clock, until ticks() changes or the driver stops.
    keyDown(vk);
    keyUp(vk);
    // The release waits for the main timer's next firing.
    const int before = ticks();
    while (ticks() == before && driver_->running()) advanceTo(driver_->timers().nextTotal);
}

void HeadlessRun::repaint() {
    driver_->repaint(now());
    // Follows the driver's call, so lines traced by the repaint itself stand before this one.
    trace("repaint");
}

void HeadlessRun::quit() { driver_->close(now()); }

Frame HeadlessRun::frame() {
    Frame f;
    driver_->compose(f);
    return f;
}

bool HeadlessRun::shot(const std::string& pngPath) {
    // No bytes means that packing failed; nothing is written then, and the reason goes to wrote()
    // like that of a failed write.
    const std::string bytes = pngBytes(frame());
    const bool ok = wrote("the shot", pngPath, bytes.empty() ? "the picture could not be packed" : writeWholeFile(pngPath, bytes));
    trace("shot " + pngPath + (ok ? "" : " FAILED"));
    return ok;
}

bool HeadlessRun::state(const std::string& jsonPath) {
    const bool ok = wrote("the state dump", jsonPath, writeWholeFile(jsonPath, game().stateJson()));
    trace("state " + jsonPath + (ok ? "" : " FAILED"));
    return ok;
}

bool HeadlessRun::shot(const OutputFolder& folder, const std::string& within, const std::string& name) {
    const std::string bytes = pngBytes(frame());
    // A failure names the full path, while the trace line below carries the name as the caller
    // gave it, so the trace does not depend on the output folder.
    const bool ok = wrote("the shot", folder.path() + "/" + within, bytes.empty() ? "the picture could not be packed" : folder.write(within, bytes));
    trace("shot " + name + (ok ? "" : " FAILED"));
    return ok;
}

bool HeadlessRun::state(const OutputFolder& folder, const std::string& within, const std::string& name) {
    const bool ok = wrote("the state dump", folder.path() + "/" + within, folder.write(within, game().stateJson()));
    trace("state " + name + (ok ? "" : " FAILED"));
    return ok;
}

namespace {
// The keys of scripts by name, beside the letters and digits; a key's
// first name is the one a recording writes.
struct ScriptKey {
    const char* name;
    int vk;
};
// Both lookups take the first match, so order matters for codes with several names: vk::Enter is
// written as "enter", never as "return" or "pad_a". A new alias belongs after the name that
// recordings should use.
constexpr ScriptKey kScriptKeys[] = {
    {"up", vk::Up},         {"down", vk::Down},         {"left", vk::Left},        {"right", vk::Right},
    {"enter", vk::Enter},   {"return", vk::Enter},      {"shift", vk::Shift},      {"escape", vk::Escape},
    {"esc", vk::Escape},    {"space", vk::Space},       {"pad_up", vk::Up},        {"pad_down", vk::Down},
    {"pad_left", vk::Left}, {"pad_right", vk::Right},   {"pad_a", vk::Enter},      {"pad_b", vk::Shift},
};
}  // namespace

int virtualKeyFromName(const std::string& raw) {
    // Lowercased first, so "Enter" and "ENTER" both match the table. 0 means no such key, which
    // the script reader refuses.
    std::string n = raw;
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const ScriptKey& k : kScriptKeys)
        if (n == k.name) return k.vk;
    // Counts on the letter codes being consecutive: "c" gives vk::LetterA + 2.
    if (n.size() == 1 && std::isalpha(static_cast<unsigned char>(n[0]))) return vk::LetterA + (n[0] - 'a');
    if (n.size() == 1 && std::isdigit(static_cast<unsigned char>(n[0]))) return vk::Digit0 + (n[0] - '0');
    return 0;
}

// The reverse of virtualKeyFromName; a code without a name gives an empty string.
std::string scriptKeyName(int code) {
    for (const ScriptKey& k : kScriptKeys)
        if (code == k.vk) return k.name;
    if (code >= vk::LetterA && code < vk::LetterA + 26) return std::string(1, char('a' + (code - vk::LetterA)));
    if (code >= vk::Digit0 && code < vk::Digit0 + 10) return std::string(1, char('0' + (code - vk::Digit0)));
    return {};
}

namespace {
struct Command {
    uint64_t at = 0;
    std::string verb, arg;
    // Kept for messages, since sorting by time loses the order of the file.
    int line = 0;
    int x = 0, y = 0;  // click, rclick
};

// "X Y": two whole numbers (a point off the picture, in a fullscreen
// border, is still a click).
bool pointAt(const std::string& arg, int& x, int& y) {
    std::istringstream in(arg);
    long long a = 0, b = 0;
    std::string rest;
    // A third word fails the test, as does a fraction: "3.5 2" stops at the point.
    if (!(in >> a >> b) || (in >> rest)) return false;
    // Checked in the wide type, before the values are narrowed to int.
    if (a < -100000 || a > 100000 || b < -100000 || b > 100000) return false;
    x = int(a);
    y = int(b);
    return true;
}
}  // namespace

// Returns 0 for a finished run, 2 when the script or one of its paths is refused, and 1 when the
// folder is in use, a FatalError ends the game or an output fails.
int runHeadlessScript(const std::string& scriptPath, const std::string& gameDir, const std::string& tracePath,
                      HeadlessDevices devices, const std::string& outputDir) {
    FileError readErr = FileError::None;
    const auto text = readRealFile(scriptPath, &readErr, kScriptFileLimit);
    if (!text) {
        std::cerr << "valmerio: cannot read the script " << scriptPath << ": " << fileErrorText(readErr) << "\n";
        return 2;
    }
    std::istringstream in(std::string(text->begin(), text->end()));
    std::vector<Command> cmds;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (auto h = line.find('#'); h != std::string::npos) line.erase(h);
        std::istringstream ls(line);
        std::string at;
        // Empty and comment-only lines are skipped, but they have been counted, so messages keep
        // the file's numbering.
        if (!(ls >> at)) continue;
        Command c;
        c.line = lineNo;
        // Signed, so that "-5" is read as negative and refused.
        long long ms = -1;
        if (at != "at" || !(ls >> ms) || ms < 0 || !(ls >> c.verb)) {
            std::cerr << scriptPath << ":" << lineNo << ": expected 'at MS COMMAND [ARG]'\n";
            return 2;
        }
        if (uint64_t(ms) > kLongestSession) {
            std::cerr << scriptPath << ":" << lineNo << ": " << ms << " ms is past what a session can last (at most "
                      << kLongestSession << ")\n";
            return 2;
        }
        c.at = uint64_t(ms);
        // Takes the rest of the line, so a file name may have spaces inside it. The trimming below
        // also drops the carriage return of a CRLF line end.
        std::getline(ls >> std::ws, c.arg);
        while (!c.arg.empty() && std::isspace(static_cast<unsigned char>(c.arg.back()))) c.arg.pop_back();
        const bool pointer = c.verb == "click" || c.verb == "rclick";
        const bool needsArg = pointer || c.verb == "down" || c.verb == "up" || c.verb == "shot" || c.verb == "state" ||
                              c.verb == "music";
        const bool bare = c.verb == "quit" || c.verb == "repaint" || c.verb == "tune-end";
        if ((!bare && !needsArg) || (needsArg && c.arg.empty())) {
            std::cerr << scriptPath << ":" << lineNo << ": unknown command '" << c.verb << "'\n";
            return 2;
        }
        if ((c.verb == "down" || c.verb == "up") && virtualKeyFromName(c.arg) == 0) {
            std::cerr << scriptPath << ":" << lineNo << ": unknown key '" << c.arg << "'\n";
            return 2;
        }
        if (pointer && !pointAt(c.arg, c.x, c.y)) {
            std::cerr << scriptPath << ":" << lineNo << ": " << c.verb << " takes a point of the picture, X Y, not '"
                      << c.arg << "'\n";
            return 2;
        }
        if (c.verb == "music" && c.arg != "recorded" && c.arg != "silent" && c.arg != "computed") {
            std::cerr << scriptPath << ":" << lineNo << ": music is recorded, silent or computed, not '" << c.arg << "'\n";
            return 2;
        }
        cmds.push_back(c);
    }
    // Stable, so commands with the same time keep their order in the script: a "down" written
    // before an "up" at 500 ms stays before it.
    std::stable_sort(cmds.begin(), cmds.end(), [](const Command& a, const Command& b) { return a.at < b.at; });

    // Every output is checked before anything runs: none may take the place
    // of what the game reads, and each must be writable. A script's own
    // stay within its output folder.
    HeadlessRun run(gameDir, devices);
    OutputCheck outputs(gameDir, run.files().dataDir(), scriptPath);
    if (!tracePath.empty()) {
        if (const std::string why = outputs.refusal(tracePath, true); !why.empty()) {
            std::cerr << "valmerio: --trace " << tracePath << ": " << why << "\n";
            return 2;
        }
        outputs.taken(tracePath);
    }
    OutputFolder folder;
    std::string why;
    if (!folder.open(outputDir.empty() ? folderOf(scriptPath) : outputDir, why)) {
        if (outputDir.empty()) std::cerr << "valmerio: the folder of the script " << scriptPath << " " << why << "\n";
        else std::cerr << "valmerio: --output-dir " << outputDir << " " << why << "\n";
        return 2;
    }
    // Runs parallel to cmds, index for index, so it must be filled after the sort; entries of
    // other commands stay empty.
    std::vector<std::string> within(cmds.size());
    for (size_t i = 0; i < cmds.size(); ++i) {
        const Command& c = cmds[i];
        if (c.verb != "shot" && c.verb != "state") continue;
        why = folder.place(c.arg, within[i]);
        if (why.empty()) why = outputs.refusal(folder.path() + "/" + within[i]);
        if (!why.empty()) {
            std::cerr << scriptPath << ":" << c.line << ": " << c.verb << " " << c.arg << ": " << why << "\n";
            return 2;
        }
    }
    // Comes before the trace is opened, so a run turned away here has not opened that file.
    if (run.files().lockDataFolder() == PosixFileSystem::FolderLock::HeldElsewhere) {
        std::cerr << "valmerio: the game already runs on the folder " << run.files().dataDir()
                  << "; this run would change its settings under it, and does not start\n";
        return 1;
    }
    if (!tracePath.empty() && !run.openTrace(tracePath)) {
        std::cerr << "valmerio: cannot write the trace " << tracePath << "\n";
        return 2;
    }
    run.keepTraceInMemory = false;
    // Music modes take effect before the start, whatever time they carry; with several, the one
    // latest in time order wins.
    for (const Command& c : cmds)
        if (c.verb == "music")
            run.music().setMode(c.arg == "recorded" ? HeadlessMusicMode::Recorded
                                : c.arg == "silent" ? HeadlessMusicMode::Silent
                                                    : HeadlessMusicMode::Computed);
    try {
        run.start();
        for (size_t i = 0; i < cmds.size() && run.outputFailure().empty(); ++i) {
            const Command& c = cmds[i];
            // Skipped ahead of advanceTo, so a music line at 9000 ms does not stretch the run to
            // 9000.
            if (c.verb == "music") continue;
            run.advanceTo(c.at);
            // The advance itself may have found a failing trace; the command is then not carried
            // out.
            if (!run.outputFailure().empty()) break;
            // Keys and points were checked on reading, so no case needs a fallback. "quit" only
            // leaves the loop, as the close below follows with or without it.
            if (c.verb == "down") run.keyDown(virtualKeyFromName(c.arg));
            else if (c.verb == "up") run.keyUp(virtualKeyFromName(c.arg));
            else if (c.verb == "click") run.click(c.x, c.y, PointerButton::Primary);
            else if (c.verb == "rclick") run.click(c.x, c.y, PointerButton::Secondary);
            else if (c.verb == "shot") run.shot(folder, within[i], c.arg);
            else if (c.verb == "state") run.state(folder, within[i], c.arg);
            else if (c.verb == "repaint") run.repaint();
            else if (c.verb == "tune-end") run.music().endTune();
            else if (c.verb == "quit") break;
        }
        // An output that failed ends the run as a close of the window would:
        // the game shuts down and keeps what it keeps.
        run.quit();
    } catch (const FatalError& e) {
        std::cerr << "valmerio: " << e.what() << "\n";
        return 1;
    }
    // Read after the close, so an output that fails during shutdown counts too.
    return run.outputFailure().empty() ? 0 : 1;
}

}  // namespace vm
