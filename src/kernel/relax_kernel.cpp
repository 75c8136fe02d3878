/*
 * Picks the compiled kernel that runs an update pass, and holds the work that needs no instruction
 * set of its own: the ring's layout, the copy pass and the row sums. Detection runs once, and its
 * list serves the lookup by name. A pass takes the spaced entry when its block has no record and
 * its arrays lie at a known spacing, otherwise the general one. Where a pass stored its squares,
 * continueRowSums carries gosa through them afterwards.
 */
#include "kernel/relax_kernel.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "kernel/grid_block.h"
#include "kernel/grid_record.h"

namespace {

using Pass = void (*)(const UpdatePass&, float&);
using SpacedPass = void (*)(const UpdatePass&, std::ptrdiff_t, float&);

struct Available {
    // Three places are just enough for x86 with AVX2; another kernel on the same platform needs a
    // larger array.
    std::array<RelaxKernel, 3> kernels;
    std::size_t count;
};

Available detectKernels() {
    // Kernels are appended slowest first, the order that availableRelaxKernels promises.
    Available found{{RelaxKernel::scalar}, 1};
#if defined(RELAXBENCH_X86_KERNELS)
    found.kernels[found.count++] = RelaxKernel::sse2;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) found.kernels[found.count++] = RelaxKernel::avx2;
#elif defined(RELAXBENCH_NEON_KERNEL)
    found.kernels[found.count++] = RelaxKernel::neon;
#endif
    return found;
}

const Available& available() {
    // Static, so detection runs once and the span handed out by availableRelaxKernels stays valid.
    static const Available found = detectKernels();
    return found;
}

Pass passOf(RelaxKernel kernel) {
    switch (kernel) {
#if defined(RELAXBENCH_X86_KERNELS)
        case RelaxKernel::avx2: return avx2::updatePass;
        case RelaxKernel::sse2: return sse2::updatePass;
#elif defined(RELAXBENCH_NEON_KERNEL)
        case RelaxKernel::neon: return neon::updatePass;
#endif
        default: return scalar::updatePass;
    }
}

SpacedPass spacedPassOf(RelaxKernel kernel) {
    switch (kernel) {
#if defined(RELAXBENCH_X86_KERNELS)
        case RelaxKernel::avx2: return avx2::updateSpacedPass;
        case RelaxKernel::sse2: return sse2::updateSpacedPass;
#elif defined(RELAXBENCH_NEON_KERNEL)
        case RelaxKernel::neon: return neon::updateSpacedPass;
#endif
        default: return scalar::updateSpacedPass;
    }
}

}  // namespace

RingStrides ringStridesOf(const GridBlock& b) {
    if (b.record != nullptr) return {rowStride, planeStride};
    constexpr std::ptrdiff_t line = 8;  // doubles
    constexpr std::ptrdiff_t linesPerPage = 64;
    // Rounds up to whole cache lines, then sets the lowest bit to make the count odd: a rowStride
    // of 512 gives 64 lines, then 65, or 520 doubles.
    const std::ptrdiff_t rowLines = (b.rowStride + line - 1) / line | 1;
    std::ptrdiff_t planeLines = rowLines * b.jmax;
    // Pads the plane until its line count leaves 32 on division by 64. A remainder of 40 gets 56
    // more lines, giving 96; the added linesPerPage keeps the operand positive.
    planeLines += (linesPerPage / 2 - planeLines % linesPerPage + linesPerPage) % linesPerPage;
    return {rowLines * line, planeLines * line};
}

std::ptrdiff_t ringLength(const GridBlock& b) { return 3 * ringStridesOf(b).plane; }

std::span<const RelaxKernel> availableRelaxKernels() {
    return {available().kernels.data(), available().count};
}

const char* relaxKernelName(RelaxKernel kernel) {
    switch (kernel) {
        case RelaxKernel::scalar: return "scalar";
        case RelaxKernel::sse2: return "sse2";
        case RelaxKernel::avx2: return "avx2";
        case RelaxKernel::neon: return "neon";
    }
    return "unknown";
}

bool availableRelaxKernelNamed(const char* name, RelaxKernel& kernel) {
    for (const RelaxKernel k : availableRelaxKernels())
        if (std::strcmp(relaxKernelName(k), name) == 0) {
            kernel = k;
            return true;
        }
    return false;
}

void updatePass(RelaxKernel kernel, const UpdatePass& pass, float& gosa) {
    // The kernels' entries require an interior point, and a range without rows has no last row to
    // find.
    if (interiorPoints(pass.block) == 0 || pass.rows.count <= 0) return;
    if (pass.block.record == nullptr)
        if (const std::ptrdiff_t spacing = arraySpacing(pass.block); spacing != 0)
            return spacedPassOf(kernel)(pass, spacing, gosa);
    passOf(kernel)(pass, gosa);
}

void copyPass(const GridBlock& b, RowRange rows) {
    if (interiorPoints(b) == 0 || rows.count <= 0) return;
    // Starting at i = 2 with imax - 2 points leaves columns 1 and imax untouched.
    const std::size_t bytes = sizeof(float) * std::size_t(b.imax - 2);
    forEachRow(b, rows, [&](std::int32_t j, std::int32_t k) {
        const std::ptrdiff_t n = blockOffset(b, 2, j, k);
        std::memcpy(b.solution + n, b.nextSolution + n, bytes);
    });
}

float continueRowSums(float gosa, const double* squares, std::int64_t rows, std::int32_t rowLength) {
    for (std::int64_t row = 0; row < rows; ++row) {
        double sum = gosa;
        for (std::int32_t x = 0; x < rowLength; ++x) sum = sum + squares[x];
        // Rounding at each row's end is part of the result, so rows can't be merged or split. From
        // gosa 16777216, two rows that each add 1 leave it unchanged, while one sum in double
        // would reach 16777218.
        gosa = static_cast<float>(sum);
        squares += rowLength;
    }
    return gosa;
}
