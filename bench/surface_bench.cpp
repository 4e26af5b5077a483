// Each raster operation over the game's whole-screen block (800 x 576 on
// 785 x 587 surfaces, so 785 x 576 pixels move) next to a memcpy of the
// same bytes. The "ratio" counter is time / memcpy time (goal: <= 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/surface.h"

using namespace vm;

namespace {
constexpr int kW = 785, kH = 587;
constexpr size_t kBytes = size_t(kW) * 576 * 4;

Surface makeSurface(uint32_t seed) {
    Surface s("b", SurfaceKind::Offscreen, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) s.row(y)[x] = (seed + uint32_t(x * 31 + y * 17)) & 0xFFFFFF;
    return s;
}

// Median time of one memcpy of the block, measured once in this run.
double memcpyNs() {
    static const double ns = [] {
        std::vector<uint32_t> a(kBytes / 4, 1), b(kBytes / 4, 2);
        std::vector<double> t;
        for (int i = 0; i < 301; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            std::memcpy(b.data(), a.data(), kBytes);
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
            t.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
        }
        std::nth_element(t.begin(), t.begin() + 150, t.end());
        return t[150];
    }();
    return ns;
}

// Runs `op` for the benchmark and reports its median time over memcpy's.
template <class Op>
void measure(benchmark::State& st, Op op) {
    std::vector<double> t;
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        op();
        benchmark::ClobberMemory();
        t.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(t.begin(), t.begin() + long(t.size() / 2), t.end());
    st.counters["x_memcpy"] = t[t.size() / 2] / memcpyNs();
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

void BM_memcpy(benchmark::State& st) {
    std::vector<uint32_t> a(kBytes / 4, 1), b(kBytes / 4, 2);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

template <Rop rop>
void BM_blt(benchmark::State& st) {
    Surface d = makeSurface(1), s = makeSurface(2);
    measure(st, [&] { blt(d, 0, 0, 800, 576, s, 0, 0, rop); });
}

void BM_blt_self_up(benchmark::State& st) {  // the credits scroll: onto itself one pixel higher
    Surface d = makeSurface(3);
    measure(st, [&] { blt(d, 0, 0, 800, 576, d, 0, 1, Rop::SrcCopy); });
}

template <PenMix mix>
void BM_fill(benchmark::State& st) {
    Surface d = makeSurface(4);
    d.penMix = mix;
    d.pen = Rgb{0x12, 0x34, 0x56};
    measure(st, [&] { d.fillBox(0, 0, 800, 576); });
}
}  // namespace

BENCHMARK(BM_memcpy);
BENCHMARK(BM_blt<Rop::SrcCopy>)->Name("blt/SRCCOPY");
BENCHMARK(BM_blt<Rop::SrcAnd>)->Name("blt/SRCAND");
BENCHMARK(BM_blt<Rop::SrcInvert>)->Name("blt/SRCINVERT");
BENCHMARK(BM_blt_self_up)->Name("blt/SRCCOPY_self_up");
BENCHMARK(BM_fill<PenMix::CopyPen>)->Name("fill/R2_COPYPEN");
BENCHMARK(BM_fill<PenMix::MaskPen>)->Name("fill/R2_MASKPEN");
BENCHMARK(BM_fill<PenMix::Not>)->Name("fill/R2_NOT");
