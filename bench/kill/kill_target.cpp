// What bench/kill_campaign.sh kills: the game's own bonus copy and settings
// writes, run over and over on a real game folder, so that a SIGKILL at any
// moment lands in the middle of one.
//   valmerio_kill_target bonus GAME_DIR TARGET_DIR [PASSES]   the eighteen portraits into TARGET_DIR
//   valmerio_kill_target settings GAME_DIR [WRITES]           D_System and fontcfg.txt, three sets of values in turn
// PASSES or WRITES 0 (the default) goes on until killed. "ready" on stdout
// says the game has started; each line after it is a finished pass or write.
// Exit status: 0 done, 1 a copy or write failed (its reason on stderr), 2 usage.
#include <cstdio>
#include <iostream>
#include <string>

#include "backends/desktop/desktop_devices.h"
#include "backends/headless/headless.h"
#include "formats/utf8.h"

namespace {

int usage() {
    std::cerr << "usage: valmerio_kill_target bonus GAME_DIR TARGET_DIR [PASSES]\n"
                 "       valmerio_kill_target settings GAME_DIR [WRITES]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const bool bonus = mode == "bonus";
    if (!bonus && mode != "settings") return usage();
    if (bonus && argc < 4) return usage();
    const int countArg = bonus ? 4 : 3;
    const long count = argc > countArg ? std::stol(argv[countArg]) : 0;

    vm::DesktopDevices devices;
    vm::HeadlessRun run(argv[2], {devices.pictures, *devices.fonts});
    vm::Game& g = run.game();
    try {
        run.start();
        std::cout << (run.traced("startup settings read") ? "ready, settings read" : "ready, settings fallback")
                  << std::endl;
        run.keepTraceInMemory = false;  // a run until killed keeps its memory flat
        if (bonus) g.bonusDrive = vm::utf32(argv[3]);
        for (long n = 0; count == 0 || n < count; ++n) {
            if (bonus) {
                g.本ソフトからの対象();
                if (g.stepNo != 501) {
                    std::cerr << "copy failed at Captive" << vm::utf8(g.numberText) << "\n";
                    return 1;
                }
            } else {
                const int i = int(n % 3);
                g.cpuClass = i;
                g.greetingSeen = i & 1;
                g.episodeSeen = i >> 1;
                g.fontChoice = i;
                g.fontOffsetX = i - 1;
                g.fontOffsetY = 1 - i;
                g.設定ファイル書き込み();
                g.フォント設定書き込み();
            }
            std::cout << n + 1 << std::endl;
        }
    } catch (const vm::FatalError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
