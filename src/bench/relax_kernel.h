// The sweeps of a block of grid, written once (relax_sweeps.h) and compiled
// for several instruction sets. The console program's relax runs the fastest
// one this CPU supports, chosen on its first call; other programs, tests and
// the kernel benchmarks name one.
//
// Adding an instruction set: one source file relax_<isa>.cpp that defines
// its operations on a vector of doubles in an anonymous namespace (a struct
// with Vec, width, fromFloats, load, store, storeFloats, broadcast, add, sub
// and mul; nothing fused) and one entry function,
//
//     void updatePass<Isa>(const UpdatePass& pass, float& gosa) {
//         runUpdatePass<IsaOps>(pass, gosa);
//     }
//
// declared below, compiled with that instruction set's flags; relax.cpp
// detects the CPU's support and dispatches to it.
#pragma once

#include <cstdint>
#include <span>

#include "grid_block.h"

enum class RelaxKernel : std::uint8_t { scalar, sse2, avx2, neon };

// The kernels this CPU can run, slowest first.
std::span<const RelaxKernel> availableRelaxKernels();

const char* relaxKernelName(RelaxKernel kernel);

// The available kernel of that name; false when there is none.
bool availableRelaxKernelNamed(const char* name, RelaxKernel& kernel);

// Makes relax use kernel from now on. False, changing nothing, when the CPU
// cannot run it.
bool forceRelaxKernel(RelaxKernel kernel);

// Called just before the update pass first reads plane k of solution, for
// each plane it reads in increasing order: where a plane that another
// process sends can be waited for.
using PlaneHook = void (*)(void* context, std::int32_t k);

// Working storage of an update pass, allocated once by the caller.
struct SweepScratch {
    double* planes;      // 3 * planeStride: three planes of solution in double
    double* rowSquares;  // 2 * rowStride
};

struct UpdatePass {
    GridBlock block;
    SweepScratch scratch;
    // When set, every row's squared corrections land here in grid order,
    // imax - 2 a row, and gosa is left alone, for continueRowSums to finish.
    double* squares;
    PlaneHook beforePlane;  // may be null
    void* hookContext;
    RowRange rows;  // the interior rows to update, allInteriorRows for all
};

// The update pass over pass.rows: those rows of nextSolution from solution,
// and gosa, unless pass.squares is set, continued through each row's
// ordered sum.
void updatePass(RelaxKernel kernel, const UpdatePass& pass, float& gosa);

// The copy pass: the rows of nextSolution into solution, bit for bit.
void copyPass(const GridBlock& block, RowRange rows);

// The ordered row sum over stored squares: per row, gosa plus its squares
// in order, added in double and rounded to single at the row's end.
float continueRowSums(float gosa, const double* squares, std::int64_t rows, std::int32_t rowLength);

// The entry of each instruction set, for a pass of a block with at least
// one interior point.
void updatePassScalar(const UpdatePass& pass, float& gosa);
void updatePassSse2(const UpdatePass& pass, float& gosa);
void updatePassAvx2(const UpdatePass& pass, float& gosa);
void updatePassNeon(const UpdatePass& pass, float& gosa);
