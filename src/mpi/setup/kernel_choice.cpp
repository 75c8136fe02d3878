/*
 * Keeps the kernels a rank can run as a bit set, finds the fastest one that every rank shares, and
 * converts sets and names to and from text. The sets meet by bitwise and, so the ranks' order does
 * not matter.
 */
#include "mpi/setup/kernel_choice.h"

#include <charconv>

namespace {

// The enumerator's value is the bit's position, so each must be below the width of KernelSet.
KernelSet bitOf(RelaxKernel kernel) { return KernelSet(1) << unsigned(kernel); }

}  // namespace

KernelSet kernelSetOf(std::span<const RelaxKernel> kernels) {
    KernelSet set = 0;
    for (const RelaxKernel k : kernels) set |= bitOf(k);
    return set;
}

bool holdsKernel(KernelSet set, RelaxKernel kernel) { return (set & bitOf(kernel)) != 0; }

// Scalar when the sets share nothing else, as on x86-64 beside Arm.
RelaxKernel commonFastestKernel(std::span<const KernelSet> ranks) {
    // Starts with every bit set, so that the first rank's set passes through unchanged.
    KernelSet common = ~KernelSet(0);
    for (const KernelSet set : ranks) common &= set;
    RelaxKernel fastest = RelaxKernel::scalar;
    for (const RelaxKernel k : allRelaxKernels)
        if (holdsKernel(common, k)) fastest = k;
    return fastest;
}

// The index in ranks is the rank's number; -1 means that all of them hold the kernel.
int firstRankWithout(std::span<const KernelSet> ranks, RelaxKernel kernel) {
    for (std::size_t r = 0; r < ranks.size(); ++r)
        if (!holdsKernel(ranks[r], kernel)) return int(r);
    return -1;
}

std::string kernelSetText(KernelSet set) {
    std::string text;
    for (const RelaxKernel k : allRelaxKernels)
        if (holdsKernel(set, k)) text += (text.empty() ? "" : ", ") + std::string(relaxKernelName(k));
    return text;
}

std::string allKernelNames() {
    std::string text;
    const std::size_t count = std::size(allRelaxKernels);
    for (std::size_t n = 0; n < count; ++n)
        text += (n == 0 ? "" : n + 1 == count ? " or " : ", ") + std::string(relaxKernelName(allRelaxKernels[n]));
    return text;
}

bool kernelNamed(std::string_view name, RelaxKernel& kernel) {
    for (const RelaxKernel k : allRelaxKernels)
        if (name == relaxKernelName(k)) {
            kernel = k;
            return true;
        }
    return false;
}

// Reads a rank, a colon and kernel names parted by commas. On false, offered may already be partly
// filled.
bool parseOfferedKernels(std::string_view text, OfferedKernels& offered) {
    const std::size_t colon = text.find(':');
    // An empty text has no colon, so text[0] is not reached. The digit test refuses a minus sign,
    // which from_chars would take for a signed type.
    if (colon == 0 || colon == std::string_view::npos || text[0] < '0' || text[0] > '9') return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + colon, offered.rank);
    // The number must end right at the colon, so "3x:" is refused, as is a rank too large for its
    // type.
    if (status != std::errc() || end != text.data() + colon) return false;
    offered.kernels = 0;
    for (std::string_view names = text.substr(colon + 1);;) {
        const std::size_t comma = names.find(',');
        RelaxKernel k = RelaxKernel::scalar;
        if (!kernelNamed(names.substr(0, comma), k)) return false;
        offered.kernels |= bitOf(k);
        // Leaves before remove_prefix, where npos + 1 would be 0 and the same name would be read
        // again without end.
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    // Scalar must be in the list, because commonFastestKernel falls back on it without checking
    // that the ranks hold it.
    return holdsKernel(offered.kernels, RelaxKernel::scalar);
}
