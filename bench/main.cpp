#include <benchmark/benchmark.h>

#include "backends/desktop/heap.h"

// The game's own heap settings, so that what is measured is what it runs with.
int main(int argc, char** argv) {
    vm::keepLargeBlocksForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
