// A long headless session on the built game folder, in-process: the title,
// the credits roll at speed class 0, the three normal episodes read to
// their ends at a second a message. Reports game time over wall time (goal: at least 200x real
// time). With VALMERIO_SESSION_SCRIPT=FILE it also writes the session as a
// headless script, so that bench/figures.sh can time the same session
// replayed by the executable, start-up included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/player.h"

namespace {

namespace fs = std::filesystem;
namespace vk = vm::vk;

// Speed class 0, the greeting and an episode seen, the bitmap font.
void writeSettings(const vmtest::TempGameDir& dir) {
    dir.write("D_System", " \x20\r\n !\r\n !\r\n");
    vmtest::Run run(dir.path());
    run.start();
    vm::Game& g = run.game();
    g.fontChoice = 0;
    g.フォント設定書き込み();
}

void BM_headless_session(benchmark::State& st) {
    if (!fs::exists(vmtest::builtGameDir() + "/font/word_t")) {
        st.SkipWithError("no built game folder");
        return;
    }
    vmtest::TempGameDir dir(false);
    vmtest::copyBuiltGame(dir.path());
    writeSettings(dir);
    double virtualS = 0, wallS = 0;
    std::string script;
    for (auto _ : st) {
        script.clear();
        const auto t0 = std::chrono::steady_clock::now();
        vmtest::Run run(dir.path());
        run.keepTraceInMemory = false;
        run.onKey = [&](uint64_t at, bool down, int vk) {
            script += "at " + std::to_string(at) + (down ? " down " : " up ") + vm::scriptKeyName(vk) + "\n";
        };
        vmtest::Player p(run);
        vm::Game& g = run.game();
        run.start();
        bool ok = p.until([&] { return g.eventNo == vm::scene::Title && g.stepNo == 4; }, 20'000);
        p.press(vk::Enter);
        ok = ok && p.until([&] { return p.mainMenu(); }, 20'000);
        p.chooseMenuTile(3);
        ok = ok && p.until([&] { return g.tickMode == vm::tick::Credits; }) &&
             p.until([&] { return p.mainMenu(); }, 200'000);
        p.chooseMenuTile(0);
        ok = ok && p.until([&] { return p.collection(); });
        for (int column = 0; ok && column < 3; ++column) {
            p.chooseCell(0, column);
            const int scene = vm::scene::Anthology1 + 2 * column;
            ok = p.until([&] { return g.eventNo == scene && g.tickMode == vm::tick::Scene; }) &&
                 p.readUntil([&] { return p.collection(); }, 400, 1000);  // a second a message
        }
        script += "at " + std::to_string(run.now()) + " quit\n";
        run.quit();
        wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        virtualS = double(run.now()) / 1000.0;
        if (!ok) {
            st.SkipWithError("the session did not go as planned");
            return;
        }
    }
    st.counters["game_s"] = virtualS;
    st.counters["x_realtime"] = virtualS / wallS;
    if (const char* out = std::getenv("VALMERIO_SESSION_SCRIPT")) {
        std::ofstream(out) << "# A long session: title, credits at speed class 0, the three episodes\n" << script;
        fs::copy_file(dir.file("D_System"), fs::path(out).parent_path() / "D_System", fs::copy_options::overwrite_existing);
        fs::copy_file(dir.file("fontcfg.txt"), fs::path(out).parent_path() / "fontcfg.txt",
                      fs::copy_options::overwrite_existing);
    }
}

}  // namespace

BENCHMARK(BM_headless_session)->Unit(benchmark::kSecond)->Iterations(3);
