// valmerio [--scale N] [--game-dir DIR] [--record FILE]
// valmerio --headless --script FILE [--game-dir DIR] [--trace FILE] [--output-dir DIR]
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>

#include "backends/desktop/desktop_devices.h"
#include "backends/desktop/heap.h"
#include "backends/headless/headless.h"
#include "backends/posix/outputs.h"
#include "backends/posix/posix_files.h"
#include "backends/sdl/sdl_backend.h"

namespace {

std::string executableDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

void usage(std::ostream& to) {
    to << "usage: valmerio [--scale N] [--game-dir DIR] [--record FILE]\n"
          "       valmerio --headless --script FILE [--game-dir DIR] [--trace FILE] [--output-dir DIR]\n"
          "  --scale N     open the window N times larger (1 to 8), sharp pixels;\n"
          "                without it, the largest that fits the screen\n"
          "  --game-dir D  the game folder (default: the program's own folder)\n"
          "  --record F    write the session as a headless script F, to replay it (a bug report)\n"
          "  --headless    run on a virtual clock, driven by --script, without a window\n"
          "  --trace FILE  with --headless: one line per observable action\n"
          "  --output-dir D\n"
          "                with --headless: the folder the script's shots and state dumps go\n"
          "                into (default: the script's own); they are named relative to it\n";
}

// A whole decimal number in [lo, hi]; "2x", "" and "+2" are not.
bool parseInt(const char* text, int lo, int hi, int& out) {
    const char* end = text + std::strlen(text);
    int v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v);
    if (ec != std::errc() || ptr != end || ptr == text || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Why `dir` cannot be the game folder, in words; empty when it can be.
std::string gameFolderProblem(const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "does not exist" : std::string("cannot be read: ") + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "is a file, not a folder";
    return {};
}

// Why a recording cannot have this file name, in words; empty when it can:
// the script it writes names its replay's outputs after it, and a script
// line ends at a line break and a '#', and drops spaces at either end.
std::string recordingNameProblem(const std::string& name) {
    if (name.empty()) return "names a folder, not a file";
    if (name.find_first_of("\n\r") != std::string::npos) return "a file name with a line break cannot be named in the script";
    if (name.find('#') != std::string::npos) return "a file name with '#' cannot be named in the script ('#' starts a comment)";
    if (std::isspace(static_cast<unsigned char>(name.front())) || std::isspace(static_cast<unsigned char>(name.back())))
        return "a file name that begins or ends with a space cannot be named in the script";
    return {};
}

int run(int argc, char** argv) {
    bool headless = false;
    bool scaleGiven = false;
    std::string script, trace, record, outputDir, gameDir = executableDir();
    int scale = 0;  // 0: as large as fits the screen
    enum { kScale = 1, kGameDir, kHeadless, kScript, kTrace, kRecord, kOutputDir, kHelp };
    static const option options[] = {
        {"scale", required_argument, nullptr, kScale},      {"game-dir", required_argument, nullptr, kGameDir},
        {"headless", no_argument, nullptr, kHeadless},      {"script", required_argument, nullptr, kScript},
        {"trace", required_argument, nullptr, kTrace},      {"record", required_argument, nullptr, kRecord},
        {"output-dir", required_argument, nullptr, kOutputDir}, {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
        switch (c) {
        case kScale:
            if (!parseInt(optarg, 1, 8, scale)) {
                std::cerr << "valmerio: --scale takes a whole number from 1 to 8, not '" << optarg << "'\n";
                return 2;
            }
            scaleGiven = true;
            break;
        case kGameDir: gameDir = optarg; break;
        case kHeadless: headless = true; break;
        case kScript: script = optarg; break;
        case kTrace: trace = optarg; break;
        case kRecord: record = optarg; break;
        case kOutputDir: outputDir = optarg; break;
        case kHelp:
        case 'h': usage(std::cout); return 0;
        default:
            if (optopt) std::cerr << "valmerio: option needs a value or is unknown: " << argv[optind - 1] << "\n";
            else std::cerr << "valmerio: unknown option " << argv[optind - 1] << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    if (optind < argc) {
        std::cerr << "valmerio: unexpected argument '" << argv[optind] << "'\n";
        usage(std::cerr);
        return 2;
    }
    // Options of the other way of running are refused, not ignored.
    if (headless && (!record.empty() || scaleGiven)) {
        std::cerr << "valmerio: " << (scaleGiven ? "--scale" : "--record")
                  << " is for the window; a headless run has none (it writes shots and a --trace)\n";
        return 2;
    }
    if (!headless && (!script.empty() || !trace.empty() || !outputDir.empty())) {
        std::cerr << "valmerio: " << (!script.empty() ? "--script" : !trace.empty() ? "--trace" : "--output-dir")
                  << " goes with --headless (valmerio --headless --script FILE [--trace FILE])\n";
        return 2;
    }
    if (const std::string why = gameFolderProblem(gameDir); !why.empty()) {
        std::cerr << "valmerio: the game folder " << gameDir << " " << why << "\n";
        return 2;
    }
    if (headless) {
        if (script.empty()) {
            std::cerr << "valmerio: --headless needs --script FILE\n";
            return 2;
        }
        vm::DesktopDevices devices;
        return vm::runHeadlessScript(script, gameDir, trace, {devices.pictures, *devices.fonts}, outputDir);
    }
    if (!record.empty()) {
        // The recording names its replay's outputs after itself, on lines
        // of its own.
        if (const std::string why = recordingNameProblem(vm::baseName(record)); !why.empty()) {
            std::cerr << "valmerio: --record " << record << ": " << why << "\n";
            return 2;
        }
        // The recording and the two files written beside it at the end.
        vm::OutputCheck outputs(gameDir, vm::PosixFileSystem(gameDir).dataDir());
        for (const std::string& out : {record, record + ".final.json", record + ".final.png"}) {
            if (const std::string why = outputs.refusal(out); !why.empty()) {
                std::cerr << "valmerio: --record " << out << ": " << why << "\n";
                return 2;
            }
            outputs.taken(out);
        }
    }
    return vm::runSdlGame({gameDir, scale, record, {}});
}

}  // namespace

int main(int argc, char** argv) {
    vm::keepLargeBlocksForReuse();
    // Whatever no part of the game traps still ends with a line, never with
    // an abort.
    // An output that is a pipe nobody reads any more fails its write, which
    // is told, instead of ending the game unseen.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "valmerio: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "valmerio: an unknown failure\n";
    }
    return 1;
}
