// One frame of the open effect: two fills on the mask and three whole-screen
// copies (goal: under 1 ms, a tenth of the 10 ms at which effect ticks come).
#include <benchmark/benchmark.h>

#include "backends/headless/headless.h"
#include "tests/fixture.h"

namespace {
void BM_effect_frame(benchmark::State& st) {
    vmtest::TempGameDir dir;
    vm::HeadlessRun run(dir.path());
    vm::Game& g = run.game();
    run.start();
    g.cpuClass = 2;  // 5-pixel steps: the most frames, each a full frame's work
    g.画面エフェクト初期(1);
    for (auto _ : st) {
        if (g.effectKind == 0) g.画面エフェクト初期(1);
        g.画面エフェクト処理2();
        benchmark::DoNotOptimize(g.Buffer1.row(0));
    }
}
}  // namespace

BENCHMARK(BM_effect_frame)->Unit(benchmark::kMicrosecond);
