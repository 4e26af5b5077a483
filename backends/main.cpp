// valmerio [--scale N] [--game-dir DIR]
// valmerio --headless --script FILE [--game-dir DIR] [--trace FILE]
#include <unistd.h>

#include <climits>
#include <cstring>
#include <iostream>
#include <string>

#include "backends/headless/headless.h"
#include "backends/sdl/sdl_backend.h"

namespace {
// The folder of the running program, used when no --game-dir is given: "/opt/game/run" gives
// "/opt/game". readlink adds no terminating NUL, so the string is built from the length it
// returns.
std::string executableDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

int usage() {
    std::cerr << "usage: valmerio [--scale N] [--game-dir DIR]\n"
                 "       valmerio --headless --script FILE [--game-dir DIR] [--trace FILE]\n";
    // A wrong command line exits with 2; --help prints the same text but exits with 0.
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::string script, trace, gameDir = executableDir();
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value, so the loop does not take it for an option; null when the option
        // is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--headless") headless = true;
        else if (a == "--script") { auto v = value(); if (!v) return usage(); script = v; }
        else if (a == "--trace") { auto v = value(); if (!v) return usage(); trace = v; }
        else if (a == "--game-dir") { auto v = value(); if (!v) return usage(); gameDir = v; }
        else if (a == "--scale") {
            auto v = value();
            // atoi gives 0 for text that does not begin with a number, so "abc" is refused just as
            // 0 is.
            if (!v || std::atoi(v) < 1 || std::atoi(v) > 8) return usage();
            scale = std::atoi(v);
        } else if (a == "--help" || a == "-h") { usage(); return 0; }
        else return usage();
    }
    if (headless) {
        if (script.empty()) return usage();
        return vm::runHeadlessScript(script, gameDir, trace);
    }
    return vm::runSdlGame({gameDir, scale});
}
