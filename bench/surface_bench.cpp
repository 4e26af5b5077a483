// Each raster operation over the game's whole-screen block (800 x 576 on
// 785 x 587 surfaces, so 785 x 576 pixels move) against the C library's
// own routine for the same bytes, timed alternately in the same run, one
// op then one anchor, so that a busy machine slows both alike:
//   copy, AND, XOR against memcpy; a copy onto itself one pixel higher
//   against memmove; the fills against memset.
// The counter x_anchor is the median op time over the median anchor time
// (goal: at most 1.15).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "graphics/surface.h"

using namespace vm;

namespace {
constexpr int kW = 785, kH = 587;
constexpr size_t kPixels = size_t(kW) * 576;
constexpr size_t kBytes = kPixels * 4;
using Clock = std::chrono::steady_clock;

Surface makeSurface(uint32_t seed) {
    Surface s("b", SurfaceKind::Offscreen, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) s.row(y)[x] = (seed + uint32_t(x * 31 + y * 17)) & 0xFFFFFF;
    return s;
}

double median(std::vector<double>& t) {
    std::nth_element(t.begin(), t.begin() + long(t.size() / 2), t.end());
    return t[t.size() / 2];
}

template <class Fn>
double timed(Fn fn) {
    const auto t0 = Clock::now();
    fn();
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// The op and its anchor, one after the other on every iteration.
template <class Op, class Anchor>
void alternate(benchmark::State& st, Op op, Anchor anchor, const char* anchorName) {
    std::vector<double> opNs, anchorNs;
    for (auto _ : st) {
        opNs.push_back(timed(op));
        anchorNs.push_back(timed(anchor));
    }
    const double o = median(opNs), a = median(anchorNs);
    st.counters["op_us"] = o / 1000;
    st.counters["anchor_us"] = a / 1000;
    st.counters["x_anchor"] = o / a;
    st.SetLabel(std::string("against ") + anchorName);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

template <Rop rop>
void BM_blt(benchmark::State& st) {
    Surface d = makeSurface(1), s = makeSurface(2);
    std::vector<uint32_t> a(kPixels, 1), b(kPixels, 2);
    alternate(st, [&] { blt(d, 0, 0, 800, 576, s, 0, 0, rop); },
              [&] {
                  std::memcpy(b.data(), a.data(), kBytes);
                  benchmark::DoNotOptimize(b.data());
              },
              "memcpy");
}

void BM_blt_self_up(benchmark::State& st) {  // the credits roll's raise: onto itself one pixel higher
    Surface d = makeSurface(3);
    std::vector<uint32_t> a(kPixels + kW, 1);
    alternate(st, [&] { blt(d, 0, 0, 800, 576, d, 0, 1, Rop::SrcCopy); },
              [&] {
                  std::memmove(a.data(), a.data() + kW, kBytes);
                  benchmark::DoNotOptimize(a.data());
              },
              "memmove");
}

template <PenMix mix>
void BM_fill(benchmark::State& st) {
    Surface d = makeSurface(4);
    d.penMix = mix;
    d.pen = Rgb{0x12, 0x34, 0x56};
    std::vector<uint32_t> a(kPixels, 1);
    alternate(st, [&] { d.fillBox(0, 0, 800, 576); },
              [&] {
                  std::memset(a.data(), 0x5A, kBytes);
                  benchmark::DoNotOptimize(a.data());
              },
              "memset");
}
}  // namespace

BENCHMARK(BM_blt<Rop::SrcCopy>)->Name("blt/SRCCOPY");
BENCHMARK(BM_blt<Rop::SrcAnd>)->Name("blt/SRCAND");
BENCHMARK(BM_blt<Rop::SrcInvert>)->Name("blt/SRCINVERT");
BENCHMARK(BM_blt_self_up)->Name("blt/SRCCOPY_self_up");
BENCHMARK(BM_fill<PenMix::CopyPen>)->Name("fill/R2_COPYPEN");
BENCHMARK(BM_fill<PenMix::MaskPen>)->Name("fill/R2_MASKPEN");
BENCHMARK(BM_fill<PenMix::Not>)->Name("fill/R2_NOT");
