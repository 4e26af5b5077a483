// What the tests read from the trace of a headless run. A rig that holds
// its run as `run` (the run, or a pointer to it) derives from
// TraceReader<Rig> and reads its trace as r.countSince(m, "scene 7"): from
// a mark on, the lines without their time stamps.
#pragma once
#include <string>
#include <vector>

#include "backends/headless/headless.h"

namespace vmtest {

template <class Rig>
class TraceReader {
public:
    // Where the trace ends now: what comes after is what the test did.
    size_t mark() const { return all().size(); }
    // Trace lines from `from` on, without their time stamps.
    std::vector<std::string> linesSince(size_t from = 0) const {
        std::vector<std::string> out;
        const auto& lines = all();
        for (size_t i = from; i < lines.size(); ++i) out.push_back(lines[i].substr(lines[i].find(' ') + 1));
        return out;
    }
    std::vector<std::string> linesStarting(const std::string& prefix, size_t from = 0) const {
        std::vector<std::string> out;
        for (auto& l : linesSince(from))
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    int countSince(size_t from, const std::string& needle) const {
        int n = 0;
        for (const auto& l : linesSince(from)) n += l.find(needle) != std::string::npos;
        return n;
    }
    // Lines that are exactly `line`.
    int countExactly(size_t from, const std::string& line) const {
        int n = 0;
        for (const auto& l : linesSince(from)) n += l == line;
        return n;
    }
    // Position in linesSince(from) of the first line that holds `needle`; -1 if none.
    long indexOf(size_t from, const std::string& needle) const {
        const auto lines = linesSince(from);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(needle) != std::string::npos) return long(i);
        return -1;
    }
    // The scenes and switches started from `from` on, in order.
    std::vector<std::string> startsSince(size_t from) const {
        std::vector<std::string> out;
        for (const auto& l : linesSince(from))
            if (l.rfind("scene ", 0) == 0 || l.rfind("switch ", 0) == 0) out.push_back(l);
        return out;
    }
    // The steps scene `scene` ran from `from` on, each once however many ticks it took.
    std::vector<int> stepPath(int scene, size_t from = 0) const {
        std::vector<int> out;
        const std::string prefix = "step " + std::to_string(scene) + " ";
        for (auto& l : linesStarting(prefix, from)) {
            const int s = std::stoi(l.substr(prefix.size()));
            if (out.empty() || out.back() != s) out.push_back(s);
        }
        return out;
    }

private:
    static const vm::HeadlessRun& of(const vm::HeadlessRun& run) { return run; }
    template <class Pointer>
    static const vm::HeadlessRun& of(const Pointer& run) {
        return *run;
    }
    const std::vector<std::string>& all() const { return of(static_cast<const Rig&>(*this).run).traceLines(); }
};

}  // namespace vmtest
