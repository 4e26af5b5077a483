// Start-up to the first tick, headless, on the built game folder (goal: under 150 ms).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "backends/headless/headless.h"

namespace {
void BM_startup_to_first_tick(benchmark::State& st) {
    const std::string dir = VALMERIO_GAME_DIR;
    if (!std::filesystem::exists(dir + "/font/font")) {
        st.SkipWithError("no built game folder");
        return;
    }
    for (auto _ : st) {
        vm::HeadlessRun run(dir);
        run.start();
        run.advanceTo(100);  // the main timer's first firing
        benchmark::DoNotOptimize(run.game().tickMode);
    }
    st.SetLabel(dir);
}
}  // namespace

BENCHMARK(BM_startup_to_first_tick)->Unit(benchmark::kMillisecond)->Iterations(10);
