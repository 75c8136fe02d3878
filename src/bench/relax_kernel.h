// The sweep loop exists in several instruction sets; relax runs the fastest
// one this CPU supports, chosen on its first call. Tests and the kernel
// benchmarks may force any available one.
#pragma once

#include <cstdint>
#include <span>

enum class RelaxKernel : std::uint8_t { scalar, sse2, avx2, neon };

// The kernels this CPU can run, slowest first.
std::span<const RelaxKernel> availableRelaxKernels();

const char* relaxKernelName(RelaxKernel kernel);

// Makes relax use kernel from now on. False, changing nothing, when the CPU
// cannot run it.
bool forceRelaxKernel(RelaxKernel kernel);

// The kernels themselves, each for loopCount >= 1.
void relaxSweepsScalar(std::int32_t loopCount, float& gosa);
void relaxSweepsSse2(std::int32_t loopCount, float& gosa);
void relaxSweepsAvx2(std::int32_t loopCount, float& gosa);
void relaxSweepsNeon(std::int32_t loopCount, float& gosa);
