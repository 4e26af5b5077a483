/*
 * Reads scripts of steps from a text file and plays them on a running game. Parsing turns key
 * names and named values into numbers at once, so a wrong one fails while the file is read;
 * whether a field exists shows only when a condition is checked against the game's state dump.
 * Both stages report trouble by throwing BadLine, which readWalks and playWalk catch and turn into
 * test failures. Playing takes the steps in file order, and each condition is judged on a fresh
 * dump.
 */
#include "tests/support/walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/keys.h"
#include "shell/vocabulary.h"

namespace vmtest {

namespace {

// How long a walk waits before it gives up: game time, presses.
constexpr uint64_t kWaitMs = 300'000;
constexpr int kReadPresses = 400;
constexpr uint64_t kSettleMs = 500;

struct BadLine : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// strtoll stops at the first character it cannot use, so the text counts only if that is its end:
// "-3" passes, "12x" does not. Empty text is refused first, as it would otherwise pass as 0. `out`
// may be overwritten even when the answer is false.
bool wholeNumber(const std::string& s, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return *end == '\0';
}

std::string namesOf(std::span<const vm::Named> names) {
    std::string out;
    for (const vm::Named& n : names) out += (out.empty() ? "" : " ") + std::string(n.name);
    return out;
}

// A number is taken as it stands, even for a field whose values have names; the names are tried
// only after that.
long long valueOf(const std::string& field, const std::string& text) {
    long long v = 0;
    if (wholeNumber(text, v)) return v;
    for (const vm::NamedField& f : vm::kNamedFields) {
        if (field != f.field) continue;
        for (const vm::Named& n : f.names)
            if (text == n.name) return n.value;
        throw BadLine("\"" + text + "\" is no value of " + field + " (" + namesOf(f.names) + ")");
    }
    throw BadLine("\"" + text + "\" is not a whole number, and the values of " + field + " have no names");
}

WalkWhen when(std::istringstream& words) {
    WalkWhen w;
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        // Refuses a word without "=", one with nothing before it ("=5") and one with nothing after
        // it ("f="). A panel name is therefore never empty, which holds() relies on to tell the
        // two kinds of part apart.
        if (eq == std::string::npos || eq == 0 || eq + 1 == word.size())
            throw BadLine("\"" + word + "\" is not FIELD=VALUE");
        WalkWhen::Part p;
        p.field = word.substr(0, eq);
        if (p.field == "panel") p.panel = word.substr(eq + 1);
        else p.value = valueOf(p.field, word.substr(eq + 1));
        w.parts.push_back(p);
    }
    // A condition without parts would hold at once, since holds() finds nothing to object to.
    if (w.parts.empty()) throw BadLine("no condition");
    return w;
}

int virtualKey(const std::string& name) {
    for (const vm::Named& n : vm::vk::kNames)
        if (name == n.name) return n.value;
    throw BadLine("\"" + name + "\" is no key (" + namesOf(vm::vk::kNames) + ")");
}

WalkStep step(const std::string& line) {
    std::istringstream words(line);
    WalkStep s;
    words >> s.verb;
    if (s.verb == "take" || s.verb == "roll") {
        if (!(words >> s.moment)) throw BadLine(s.verb + " names no moment");
        s.when = when(words);
    } else if (s.verb == "until" || s.verb == "read" || s.verb == "expect") {
        s.when = when(words);
    } else if (s.verb == "press") {
        for (std::string k; words >> k;) {
            long long times = 1;
            const auto star = k.find('*');
            // KEY*3 puts the key into the list three times; a bare KEY counts as one press, and
            // KEY*0 is refused.
            if (star != std::string::npos && (!wholeNumber(k.substr(star + 1), times) || times < 1))
                throw BadLine("\"" + k + "\" is not KEY*N");
            const int vk = virtualKey(k.substr(0, star));
            for (long long i = 0; i < times; ++i) s.keys.push_back(vk);
        }
        if (s.keys.empty()) throw BadLine("press names no key");
    } else if (s.verb == "pause") {
        std::string ms, extra;
        long long v = 0;
        if (!(words >> ms) || !wholeNumber(ms, v) || v < 0 || words >> extra) throw BadLine("pause wants MS");
        s.ms = int(v);
    } else {
        throw BadLine("\"" + s.verb + "\" is no step of a walk");
    }
    return s;
}

// The state dump's whole-number field `field`.
long long stateField(const std::string& state, const std::string& field) {
    // The opening quote belongs to the search key, so a field whose name merely ends in `field` is
    // not taken for it. From `"abc": 7,` the text between the key and the comma, "7", is read.
    const std::string key = "\"" + field + "\": ";
    const auto at = state.find(key);
    long long v = 0;
    if (at == std::string::npos) throw BadLine("the state dump has no field " + field);
    const auto end = state.find_first_of(",\n", at + key.size());
    if (!wholeNumber(state.substr(at + key.size(), end - at - key.size()), v))
        throw BadLine("the state dump's " + field + " is not a whole number");
    return v;
}

bool holds(vm::Game& g, const WalkWhen& w) {
    // One dump serves all parts, so they are judged at the same instant.
    const std::string state = g.stateJson();
    for (const WalkWhen::Part& p : w.parts) {
        if (p.panel.empty()) {
            if (stateField(state, p.field) != p.value) return false;
            continue;
        }
        const auto list = state.find("\"visiblePanels\": [");
        const auto end = state.find(']', list);
        const auto at = state.find("\"" + p.panel + "\"", list);
        // A name found past the closing bracket belongs to something later in the dump, not to the
        // list of visible panels.
        if (list == std::string::npos || at == std::string::npos || at > end) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> Walk::moments() const {
    std::vector<std::string> out;
    for (const WalkStep& s : steps)
        if (!s.moment.empty()) out.push_back(s.moment);
    return out;
}

std::vector<Walk> readWalks(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot read the walks of " << path;
        return {};
    }
    std::vector<Walk> walks;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // "\r" counts as blank, so empty lines of a file with CRLF line ends are skipped too.
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        try {
            if (line.compare(first, 5, "walk ") == 0) {
                std::istringstream words(line.substr(first + 5));
                Walk w;
                std::string extra;
                if (!(words >> w.name) || words >> extra) throw BadLine("walk wants one NAME");
                walks.push_back(w);
                continue;
            }
            if (walks.empty()) throw BadLine("a step before the first walk");
            walks.back().steps.push_back(step(line));
            // step() sees only the text; the number is added here for playWalk's failure messages.
            walks.back().steps.back().line = number;
        } catch (const BadLine& e) {
            ADD_FAILURE() << path << ":" << number << ": " << e.what();
            // One bad line drops the walks already read as well.
            return {};
        }
    }
    return walks;
}

std::vector<Walk> goldenWalks() { return readWalks(std::string(VALMERIO_SOURCE_DIR) + "/tests/golden/walk.txt"); }

// A failed ASSERT returns from this function only, so a caller with more to do must check for a
// fatal failure itself.
void playWalk(Player& p, const Walk& walk, const WalkMoment& seen, const RollWatch& roll) {
    vm::Game& g = p.g;
    try {
        for (const WalkStep& s : walk.steps) {
            const auto at = [&] { return holds(g, s.when); };
            const std::string where = "walk " + walk.name + ", line " + std::to_string(s.line) + ": ";
            if (s.verb == "take") {
                ASSERT_TRUE(p.until(at, kWaitMs)) << where << "never reached " << s.moment;
                // The game runs on a little after the condition first holds, and only then is the
                // frame taken.
                p.run.advanceBy(kSettleMs);
                if (!seen(s.moment, p.run.frame())) return;
            } else if (s.verb == "until") {
                ASSERT_TRUE(p.until(at, kWaitMs)) << where << "the game never got there";
            } else if (s.verb == "read") {
                ASSERT_TRUE(p.readUntil(at, kReadPresses)) << where << "read to no end";
            } else if (s.verb == "press") {
                for (int vk : s.keys) p.press(vk);
            } else if (s.verb == "pause") {
                p.run.advanceBy(uint64_t(s.ms));
            } else if (s.verb == "expect") {
                // Checked once, with no game time passing, unlike `until`.
                ASSERT_TRUE(at()) << where << "does not hold";
            } else if (s.verb == "roll") {
                bool taken = false;
                // If the credits are not running when the step begins, the loop is skipped and the
                // assertion below fails.
                while (g.tickMode == vm::tick::Credits) {
                    // Advances by single milliseconds until the tick count changes, so that no
                    // tick's frame is stepped over.
                    const int ticks = p.run.ticks();
                    while (p.run.ticks() == ticks) p.run.advanceBy(1);
                    const vm::Frame f = p.run.frame();
                    if (roll) roll(f);
                    // Once the moment is taken the condition is not looked at again; later frames
                    // go to `roll` alone.
                    if (taken || !at()) continue;
                    taken = true;
                    if (!seen(s.moment, f)) return;
                    // Without a watcher the rest of the credits need not be played.
                    if (!roll) break;
                }
                ASSERT_TRUE(taken) << where << "the roll ended before " << s.moment;
            }
        }
    } catch (const BadLine& e) {
        // Reached when a condition names a field the dump lacks or one whose value is no whole
        // number.
        FAIL() << "walk " << walk.name << ": " << e.what();
    }
}

}  // namespace vmtest
