// One effect frame and one credits tick on the built game folder, each
// with the composition its present needs (the owed drawing made and the
// frame composed, as the real window does before it shows a frame):
// back to back (warm caches) and at the game's pace (10 ms between effect
// frames, 15 ms between credits ticks, as at speed class 0 and 1, so the
// caches are as cold as in play). Beside each, its anchor timed alternately
// in the same run: a memcpy of the 785 x 576 block.
// Goals: effect frame at pace < 0.5 ms, credits tick at pace < 1.0 ms (medians).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlockPixels = size_t(785) * 576;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
double median(std::vector<double> t) {
    std::nth_element(t.begin(), t.begin() + long(t.size() / 2), t.end());
    return t[t.size() / 2];
}
double p99(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[std::min(t.size() - 1, t.size() * 99 / 100)];
}

// Runs `tick` (the game's work and the frame its present needs) and the
// anchor alternately, `paceMs` apart (0: back to back).
template <class Tick>
void measure(benchmark::State& st, int paceMs, Tick tick) {
    std::vector<uint32_t> a(kBlockPixels, 1), b(kBlockPixels, 2);
    std::vector<double> tickMs, anchorMs;
    for (auto _ : st) {
        auto t0 = Clock::now();
        tick();
        auto t1 = Clock::now();
        tickMs.push_back(ms(t0, t1));
        if (paceMs) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
        t0 = Clock::now();
        std::memcpy(b.data(), a.data(), kBlockPixels * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        anchorMs.push_back(ms(t0, Clock::now()));
        if (paceMs) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
    }
    st.counters["median_ms"] = median(tickMs);
    st.counters["p99_ms"] = p99(tickMs);
    st.counters["memcpy_ms"] = median(anchorMs);
    st.counters["x_memcpy"] = median(tickMs) / median(anchorMs);
}

struct BuiltGame {
    vmtest::TempGameDir dir{false};
    std::unique_ptr<vmtest::Run> run;
    vm::Frame frame;
    bool ok = std::filesystem::exists(vmtest::builtGameDir() + "/graphic/background/Station.dsj");
    BuiltGame() {
        if (!ok) return;
        vmtest::copyBuiltGame(dir.path());
        run = std::make_unique<vmtest::Run>(dir.path());
        run->start();
        g().総合(vm::tick::Nothing);
        g().fontChoice = 0;
        g().msgbx.hide();
        g().ConfigrationS.hide();
    }
    vm::Game& g() { return run->game(); }
};

void BM_effect_frame(benchmark::State& st) {
    BuiltGame b;
    if (!b.ok) return st.SkipWithError("no built game folder");
    vm::Game& g = b.g();
    g.grpl("graphic\\background\\Office.dsg");
    g.cpuClass = 2;  // 5-pixel steps: the most frames, each a whole frame's work
    g.画面エフェクト初期(1);
    measure(st, int(st.range(0)), [&] {
        if (g.effectKind == 0) g.画面エフェクト初期(g.effectSize > 0 ? 2 : 1);
        g.画面エフェクト処理2();
        vm::composeFrame(g, b.frame);
    });
    st.SetLabel(st.range(0) ? "at pace, 10 ms apart" : "back to back");
}

void BM_credits_tick(benchmark::State& st) {
    BuiltGame b;
    if (!b.ok) return st.SkipWithError("no built game folder");
    vm::Game& g = b.g();
    g.grpl("graphic\\background\\Station.dsj");
    g.スタッフ表示初期();
    measure(st, int(st.range(0)), [&] {
        if (g.tickMode != vm::tick::Credits) g.スタッフ表示初期();  // the roll again from its top
        g.スタッフ表示中();
        vm::composeFrame(g, b.frame);
    });
    st.SetLabel(st.range(0) ? "at pace, 15 ms apart" : "back to back");
}

}  // namespace

BENCHMARK(BM_effect_frame)->Arg(0)->Arg(10)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_credits_tick)->Arg(0)->Arg(15)->Iterations(400)->Unit(benchmark::kMillisecond);
