#include "mpi/setup/memory_sizing.h"

#include <algorithm>
#include <map>

#include "mpi/sweep/block_storage.h"
#include "mpi/setup/decomposition_choice.h"

namespace {

constexpr std::int32_t largestN = 1 << 29;  // 2n stays a 32-bit extent

RunOptions withN(const RunOptions& options, std::int32_t n) {
    RunOptions o = options;
    o.imax = 2 * n;
    o.jmax = n;
    o.kmax = n;
    return o;
}

struct Need {
    bool fits;
    std::string host;  // the one furthest over its budget
    std::int64_t bytes;
    std::int64_t budget;
};

// Every host's blocks against its budget.
Need needOf(const RunOptions& o, std::int32_t threads, const std::vector<std::string>& hosts,
            const std::map<std::string, std::int64_t>& budgets) {
    const auto ranks = std::int32_t(hosts.size());
    DecompositionChoice choice{};
    std::string ignored;
    if (!chooseDecomposition(o, ranks, choice, ignored)) return {false, "", -1, 0};
    std::map<std::string, std::int64_t> used;
    const SweepWorkspace w = sweepWorkspace(o.timeBlock, o.sweeps, threads);
    for (std::int32_t r = 0; r < ranks; ++r) {
        const BlockExtents share = blockOf(o, choice, r);
        // The pages it uses: a block in the console program's record leaves
        // the rest of the record untouched. The blocked sweeps' rings count.
        const std::int64_t bytes =
            blockBytes(o.imax, share.jmax, share.kmax, threads, false, w.ringsPerThread, w.rowsOnLines);
        std::int64_t& sum = used[hosts[std::size_t(r)]];
        if (bytes < 0 || __builtin_add_overflow(sum, bytes, &sum)) return {false, hosts[std::size_t(r)], -1, 0};
    }
    Need worst{true, "", 0, 0};
    double worstShare = -1.0;
    for (const auto& [host, bytes] : used) {
        const std::int64_t budget = budgets.at(host);
        const double share = budget > 0 ? double(bytes) / double(budget) : 1e300;
        if (share > worstShare) {
            worstShare = share;
            worst = {bytes <= budget, host, bytes, budget};
        }
        if (bytes > budget) worst.fits = false;
    }
    return worst;
}

std::string gridText(const RunOptions& o) {
    return std::to_string(o.imax) + "x" + std::to_string(o.jmax) + "x" + std::to_string(o.kmax);
}

}  // namespace

bool sizeGridToMemory(RunOptions& options, std::int32_t threads, const std::vector<std::string>& hosts,
                      const std::vector<std::int64_t>& budgets, std::string& reason) {
    std::map<std::string, std::int64_t> budgetOf;
    for (std::size_t r = 0; r < hosts.size(); ++r) {
        const auto [at, added] = budgetOf.emplace(hosts[r], budgets[r]);
        if (!added) at->second = std::min(at->second, budgets[r]);
    }
    // The smallest n whose grid the ranks can share at all.
    std::int32_t n = 3;
    DecompositionChoice choice{};
    for (std::string ignored; n < largestN && !chooseDecomposition(withN(options, n), std::int32_t(hosts.size()), choice, ignored);)
        ++n;
    const Need smallest = needOf(withN(options, n), threads, hosts, budgetOf);
    if (!smallest.fits) {
        reason = options.gridSourceText + ": the smallest grid of the default problem's shape that " +
                 std::to_string(hosts.size()) + (hosts.size() == 1 ? " rank" : " ranks") + " can share, " +
                 gridText(withN(options, n)) + ", needs " + std::to_string(smallest.bytes) + " bytes on host " +
                 smallest.host + ", more than its " + std::to_string(smallest.budget);
        return false;
    }
    std::int32_t fits = n;
    std::int32_t tooLarge = n;
    while (tooLarge < largestN && needOf(withN(options, tooLarge), threads, hosts, budgetOf).fits) {
        fits = tooLarge;
        tooLarge = std::min(largestN, tooLarge * 2);
    }
    if (tooLarge == fits) tooLarge = fits + 1;
    while (tooLarge - fits > 1) {
        const std::int32_t middle = fits + (tooLarge - fits) / 2;
        (needOf(withN(options, middle), threads, hosts, budgetOf).fits ? fits : tooLarge) = middle;
    }
    options.imax = 2 * fits;
    options.jmax = fits;
    options.kmax = fits;
    return true;
}
