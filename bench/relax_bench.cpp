// Times one sweep of the standard problem for the literal loop, for each
// kernel this CPU runs (on the grid's record, and on the same arrays
// described as a block of separate arrays, the form a decomposed slab
// takes when it does not fit a record) and for a pass that only streams
// the same arrays.
// Counters: MFLOPS, and vs_stream, the sweep's time over the streaming
// pass's. Figures measured are in docs/measurements/kernel.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "relaxbench/bench/grid.h"
#include "kernel/relax_kernel.h"
#include "reference/reference_relax.h"
#include "mpi/sweep/streaming_rows.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double flopsPerSweep = double(flopsPerPoint) * (problemImax - 2) * (problemJmax - 2) * (problemKmax - 2);

void standardProblem() {
    grid.imax = problemImax;
    grid.jmax = problemJmax;
    grid.kmax = problemKmax;
    grid.relaxationFactor = relaxationFactorValue;
    initialiseGrid();
}

// relaxbench-mpi's streaming pass on the grid's own arrays.
void streamingPass() {
    const GridBlock block = gridBlock();
    const RowRange rows = allInteriorRows(block);
    streamRows(block, rows);
    copyPass(block, rows);
}

// The streaming pass's best time over a few runs, measured once.
double streamingSeconds() {
    static const double best = [] {
        standardProblem();
        double fastest = 1.0e9;
        for (int run = 0; run < 200; ++run) {
            const auto start = Clock::now();
            streamingPass();
            fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
        }
        return fastest;
    }();
    return best;
}

template <class Sweep>
void timeSweeps(benchmark::State& state, Sweep sweep) {
    const double bound = streamingSeconds();
    standardProblem();
    const auto start = Clock::now();
    for (auto _ : state) sweep();
    const double perSweep = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["MFLOPS"] = benchmark::Counter(flopsPerSweep * 1.0e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["vs_stream"] = perSweep / bound;
}

void reference(benchmark::State& state) {
    timeSweeps(state, [] {
        float gosa = 0.0f;
        referenceRelax(1, gosa);
        benchmark::DoNotOptimize(gosa);
    });
}

void kernel(benchmark::State& state, RelaxKernel k) {
    forceRelaxKernel(k);
    timeSweeps(state, [] {
        float gosa = 0.0f;
        relax(1, gosa);
        benchmark::DoNotOptimize(gosa);
    });
}

// The grid's own arrays, each through a pointer of its own.
void kernelOnArrays(benchmark::State& state, RelaxKernel k) {
    static double planes[3 * planeStride];
    static double rowSquares[2 * rowStride];
    timeSweeps(state, [k] {
        GridBlock block = gridBlock();
        block.record = nullptr;
        const UpdatePass pass{block, {planes, rowSquares}, nullptr, nullptr, nullptr, allInteriorRows(block)};
        float gosa = 0.0f;
        updatePass(k, pass, gosa);
        copyPass(block, pass.rows);
        benchmark::DoNotOptimize(gosa);
    });
}

void streaming(benchmark::State& state) {
    timeSweeps(state, [] {
        streamingPass();
        benchmark::ClobberMemory();
    });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("sweep/reference", reference)->Unit(benchmark::kMillisecond);
    for (const RelaxKernel k : availableRelaxKernels())
        benchmark::RegisterBenchmark((std::string("sweep/") + relaxKernelName(k)).c_str(), kernel, k)
            ->Unit(benchmark::kMillisecond);
    for (const RelaxKernel k : availableRelaxKernels())
        benchmark::RegisterBenchmark((std::string("sweep/") + relaxKernelName(k) + "/arrays").c_str(), kernelOnArrays, k)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sweep/streaming", streaming)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
