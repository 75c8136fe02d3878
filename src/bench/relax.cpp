/*
 * Picks the sweep function for this CPU at run time and sends relax through it. Detection runs
 * once and yields a list that opens with scalar and goes on to wider instruction sets. The last
 * entry becomes the default, and forceRelaxKernel can swap in another listed one.
 */
#include "relax_kernel.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "grid.h"

namespace {

using Sweeps = void (*)(std::int32_t, float&);

struct Available {
    std::array<RelaxKernel, 3> kernels;
    std::size_t count;
};

Available detectKernels() {
    Available found{{RelaxKernel::scalar}, 1};
#if defined(RELAXBENCH_X86_KERNELS)
    found.kernels[found.count++] = RelaxKernel::sse2;
    // Needed before __builtin_cpu_supports if this is reached from a static initialiser.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) found.kernels[found.count++] = RelaxKernel::avx2;
#elif defined(RELAXBENCH_NEON_KERNEL)
    found.kernels[found.count++] = RelaxKernel::neon;
#endif
    return found;
}

const Available& available() {
    static const Available found = detectKernels();
    return found;
}

Sweeps sweepsOf(RelaxKernel kernel) {
    switch (kernel) {
#if defined(RELAXBENCH_X86_KERNELS)
        case RelaxKernel::avx2: return relaxSweepsAvx2;
        case RelaxKernel::sse2: return relaxSweepsSse2;
#elif defined(RELAXBENCH_NEON_KERNEL)
        case RelaxKernel::neon: return relaxSweepsNeon;
#endif
        // Takes scalar, and also any kernel this build leaves out.
        default: return relaxSweepsScalar;
    }
}

// Returned by reference so that forceRelaxKernel can replace the choice; back() is valid because
// scalar is always listed.
Sweeps& activeSweeps() {
    static Sweeps active = sweepsOf(availableRelaxKernels().back());
    return active;
}

}  // namespace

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

bool forceRelaxKernel(RelaxKernel kernel) {
    const auto kernels = availableRelaxKernels();
    if (std::find(kernels.begin(), kernels.end(), kernel) == kernels.end()) return false;
    activeSweeps() = sweepsOf(kernel);
    return true;
}

void relax(std::int32_t loopCount, float& gosa) {
    // gosa keeps the caller's value here.
    if (loopCount <= 0) return;
    activeSweeps()(loopCount, gosa);
}
