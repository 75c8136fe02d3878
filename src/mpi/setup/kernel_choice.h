// Which kernel a run takes when its ranks' CPUs run different ones.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kernel/relax_kernel.h"

// A set of kernels, one bit per RelaxKernel value. Every rank's holds scalar.
using KernelSet = std::uint32_t;

KernelSet kernelSetOf(std::span<const RelaxKernel> kernels);
bool holdsKernel(KernelSet set, RelaxKernel kernel);

// The fastest kernel in every rank's set.
RelaxKernel commonFastestKernel(std::span<const KernelSet> ranks);

// The lowest rank whose set lacks the kernel, or -1 when none does.
int firstRankWithout(std::span<const KernelSet> ranks, RelaxKernel kernel);

// The kernels of a set, slowest first: "scalar, sse2".
std::string kernelSetText(KernelSet set);

// Every kernel's name, for messages: "scalar, sse2, avx2 or neon".
std::string allKernelNames();

// Any kernel of that name, whether this CPU runs it or not.
bool kernelNamed(std::string_view name, RelaxKernel& kernel);

// For tests of mixed hosts: one rank offers another set than its CPU's.
struct OfferedKernels {
    int rank;
    KernelSet kernels;
};

// Reads "RANK:NAME,NAME...", the names holding scalar; false on anything else.
bool parseOfferedKernels(std::string_view text, OfferedKernels& offered);
