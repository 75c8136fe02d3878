/*
 * Searches for the largest n whose 2n x n x n grid fits, by doubling from the smallest grid the
 * ranks can share and then halving the gap between a size that fits and one taken as too large.
 * Each trial goes through needOf, which chooses a decomposition for that size afresh and adds up
 * the ranks' blocks host by host.
 */
#include "mpi/setup/memory_sizing.h"

#include <algorithm>
#include <map>

#include "mpi/setup/block_layouts.h"
#include "mpi/setup/decomposition_choice.h"
#include "mpi/setup/escaped_text.h"
#include "mpi/setup/host_bytes.h"

namespace {

constexpr std::int32_t largestN = 1 << 29;  // 2n stays a 32-bit extent

RunShape withN(const RunOptions& asked, std::int32_t n) { return shapeOf(asked, {2 * n, n, n}); }

// Where no size could be worked out, bytes is -1 and fits is false; host is empty when no
// decomposition was found.
struct Need {
    bool fits;
    std::string host;  // the one furthest over its budget
    std::int64_t bytes;
    std::int64_t budget;
};

// Every host's blocks against its budget.
Need needOf(const RunShape& s, std::int32_t threads, const std::vector<std::string>& hosts,
            const std::map<std::string, std::int64_t>& budgets) {
    const auto ranks = std::int32_t(hosts.size());
    DecompositionChoice choice{};
    std::string ignored;
    if (!chooseDecomposition(s, ranks, choice, ignored)) return {false, "", -1, 0};
    std::vector<std::int64_t> bytes;
    for (std::int32_t r = 0; r < ranks; ++r) {
        // The blocked sweeps' rings count.
        bytes.push_back(blockPageBytes(s, choice, r, threads));
        if (bytes.back() < 0) return {false, hosts[std::size_t(r)], -1, 0};
    }
    std::map<std::string, std::int64_t> used;
    for (const auto& entry : budgets)
        if ((used[entry.first] = bytesOnHost(entry.first, hosts, bytes)) < 0) return {false, entry.first, -1, 0};
    Need worst{true, "", 0, 0};
    double worstShare = -1.0;
    for (const auto& [host, bytes] : used) {
        const std::int64_t budget = budgets.at(host);
        // A budget of zero gets a huge share instead of a division by zero, so that host comes out
        // as the worst.
        const double share = budget > 0 ? double(bytes) / double(budget) : 1e300;
        if (share > worstShare) {
            worstShare = share;
            worst = {bytes <= budget, host, bytes, budget};
        }
        // The whole numbers decide, not the shares: two hosts may tie as doubles, and one over its
        // budget must fail the grid even when another is named as the worst.
        if (bytes > budget) worst.fits = false;
    }
    return worst;
}

}  // namespace

bool sizeGridToMemory(const RunOptions& options, std::int32_t threads, const std::vector<std::string>& hosts,
                      const std::vector<std::int64_t>& budgets, GridExtents& grid, std::string& reason) {
    std::map<std::string, std::int64_t> budgetOf;
    for (std::size_t r = 0; r < hosts.size(); ++r) {
        // Ranks on one host share its entry: budgets of 8 and 6 GB from two of them leave 6, not
        // 14.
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
                 gridText(withN(options, n).grid) + ", needs " + std::to_string(smallest.bytes) + " bytes on host " +
                 escapedText(smallest.host) + ", more than its " + std::to_string(smallest.budget);
        return false;
    }
    std::int32_t fits = n;
    std::int32_t tooLarge = n;
    // The limit largestN ends the doubling untested and counts as too large. As tooLarge is below
    // 2^29 here, doubling it cannot overflow.
    while (tooLarge < largestN && needOf(withN(options, tooLarge), threads, hosts, budgetOf).fits) {
        fits = tooLarge;
        tooLarge = std::min(largestN, tooLarge * 2);
    }
    // They are equal only when the loop above never moved; a gap of one then skips the bisection.
    if (tooLarge == fits) tooLarge = fits + 1;
    // Here fits is a size that passed and tooLarge one that failed or the limit: with 12 and 24,
    // 18 is tried next, and the loop ends when they are neighbours.
    while (tooLarge - fits > 1) {
        const std::int32_t middle = fits + (tooLarge - fits) / 2;
        (needOf(withN(options, middle), threads, hosts, budgetOf).fits ? fits : tooLarge) = middle;
    }
    grid = withN(options, fits).grid;
    return true;
}
