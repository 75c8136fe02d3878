// The sweeps of a block of grid, written once (relax_sweeps.h) and compiled
// for several instruction sets. relax_kernel.cpp finds which of them this
// CPU runs; each program names the one it runs.
//
// Adding an instruction set: one source file relax_<isa>.cpp, compiled with
// that set's flags, whose every definition sits in namespace <isa>: a
// struct Ops of operations on a vector of doubles (Vec, width, fromFloats,
// load, store, storeFloats, broadcast, add, sub and mul; nothing fused) and
// the entry
//
//     void <isa>::updatePass(const UpdatePass& pass, float& gosa) {
//         runUpdatePass<Ops>(pass, gosa);
//     }
//     void <isa>::updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa) {
//         runSpacedUpdatePass<Ops>(pass, spacing, gosa);
//     }
//
// declared below; then a RelaxKernel value (in allRelaxKernels too), its
// name, and its detection in relax_kernel.cpp, and the file in
// src/kernel/CMakeLists.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernel/grid_block.h"

enum class RelaxKernel : std::uint8_t { scalar, sse2, avx2, neon };

// Every kernel, whether this build and CPU run it or not, in the order
// availableRelaxKernels lists them: of two that one CPU runs, the later is
// the faster.
inline constexpr RelaxKernel allRelaxKernels[] = {RelaxKernel::scalar, RelaxKernel::sse2, RelaxKernel::avx2,
                                                  RelaxKernel::neon};

// The kernels this CPU can run, slowest first.
std::span<const RelaxKernel> availableRelaxKernels();

const char* relaxKernelName(RelaxKernel kernel);

// The available kernel of that name; false when there is none.
bool availableRelaxKernelNamed(const char* name, RelaxKernel& kernel);

// Called just before the update pass first reads plane k of solution, for
// each plane it reads in increasing order: where a plane that another
// process sends can be waited for.
using PlaneHook = void (*)(void* context, std::int32_t k);

// Working storage of an update pass, allocated once by the caller.
struct SweepScratch {
    double* planes;      // ringLength(block): three planes of solution in double
    double* rowSquares;  // 2 * rowStride
};

// How the ring of three planes lies in SweepScratch::planes: a record's
// strides for a record; for any other block, rows an odd number of cache
// lines apart and planes half a page off a page's start. Rows of 2^n
// doubles put the nine rows a point reads into the same cache sets, and a
// 512-point grid then swept at half the speed of a 500-point one.
struct RingStrides {
    std::ptrdiff_t row;
    std::ptrdiff_t plane;  // fits 64 bits for any extents; three of them may not
};
RingStrides ringStridesOf(const GridBlock& b);

// The doubles of SweepScratch::planes that a pass over the block needs.
std::ptrdiff_t ringLength(const GridBlock& b);

struct UpdatePass {
    GridBlock block;
    SweepScratch scratch;
    // When set, every row's squared corrections land here in grid order,
    // imax - 2 a row, and gosa is left alone, for continueRowSums to finish.
    double* squares;
    PlaneHook beforePlane;  // may be null
    void* hookContext;
    RowRange rows;  // the interior rows to update, allInteriorRows for all
    // Set when the pass goes on where the last one through this scratch
    // stopped, at the plane after its last and over the same rows of a
    // plane: the ring then holds the two planes below already, and the
    // squares of that pass's last row, if it left them, are added to gosa
    // first. A pass within one plane converts only the rows around its own.
    bool ringContinues = false;
    // Set when the pass leaves its last row's squares in the scratch for
    // the next pass to add, so that the serial sum of a row always runs
    // beside the next row's update; gosa then takes all rows but that one.
    bool leavesLastRow = false;
    // Set for a pass that reads nextSolution and writes solution: the
    // blocked sweeps take the two in turn.
    bool intoSolution = false;
};

// The update pass over pass.rows: those rows of nextSolution from solution
// (or the other way round, where pass.intoSolution says so),
// and gosa, unless pass.squares is set, continued through each row's
// ordered sum. The kernel is one of availableRelaxKernels(): one left out
// of the build would run as scalar, one the CPU lacks would fault.
void updatePass(RelaxKernel kernel, const UpdatePass& pass, float& gosa);

// The copy pass: the rows of nextSolution into solution, bit for bit.
void copyPass(const GridBlock& block, RowRange rows);

// The ordered row sum over stored squares: per row, gosa plus its squares
// in order, added in double and rounded to single at the row's end.
float continueRowSums(float gosa, const double* squares, std::int64_t rows, std::int32_t rowLength);

// The entries of each instruction set, for a pass of a block with at least
// one interior point: a record or any arrays; arrays one of arraySpacings
// apart. Two entries, so that adding the second changed nothing of how the
// first, the console program's, is compiled.
namespace scalar {
void updatePass(const UpdatePass& pass, float& gosa);
void updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa);
}  // namespace scalar
namespace sse2 {
void updatePass(const UpdatePass& pass, float& gosa);
void updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa);
}  // namespace sse2
namespace avx2 {
void updatePass(const UpdatePass& pass, float& gosa);
void updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa);
}  // namespace avx2
namespace neon {
void updatePass(const UpdatePass& pass, float& gosa);
void updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa);
}  // namespace neon
