// One sweep of the standard problem on the three layouts a block takes,
// in turn, round after round: in a record (the console program's, and a
// rank's block that fits one), in arrays one of the kernels' spacings apart
// (a block that does not fit a record) and in arrays one after another
// (a block beyond the largest spacing). Each has the same values and a ring
// allocated alike; taking them in turn, the machine's drift and load fall
// on all three, so that the fastest tenth of each settles a question of a
// few percent that separate runs cannot.
//
//   relaxbench_layouts [ROUNDS [KERNEL]]   (default 400, the fastest kernel)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kernel/grid_block.h"
#include "kernel/grid_record.h"
#include "kernel/problem.h"
#include "kernel/relax_kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Layout {
    const char* name;
    GridBlock block;
    std::vector<double> planes;
    std::vector<double> rowSquares;
    std::vector<double> seconds;
};

GridBlock blockOf(float* (&a)[spacedArrays], Grid* record) {
    return {{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]},
            a[11], a[13], a[10], a[12], problemImax, problemJmax, problemKmax, rowStride, planeStride,
            relaxationFactorValue, record};
}

// The fourteen arrays of a block from storage on, at the offsets of a
// spacing or (compact) each one length after the one before.
GridBlock arraysAt(float* storage, std::ptrdiff_t spacing, bool compact) {
    float* a[spacedArrays];
    for (int f = 0; f < spacedArrays; ++f) a[f] = storage + (compact ? spacing * f : spacedOffset(spacing, f));
    return blockOf(a, nullptr);
}

double fastestTenth(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = std::max<std::size_t>(1, seconds.size() / 10);
    double sum = 0.0;
    for (std::size_t s = 0; s < n; ++s) sum += seconds[s];
    return sum / double(n);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
    RelaxKernel kernel = availableRelaxKernels().back();
    if (argc > 2 && !availableRelaxKernelNamed(argv[2], kernel)) {
        std::fprintf(stderr, "relaxbench_layouts: this CPU does not run '%s'\n", argv[2]);
        return 2;
    }
    const auto record = std::make_unique<Grid>();
    float* members[spacedArrays] = {record->coef.fwdI,    record->coef.fwdJ,    record->coef.fwdK,
                                    record->coef.diagScale, record->coef.crossIJ, record->coef.crossJK,
                                    record->coef.crossIK, record->coef.bwdI,    record->coef.bwdJ,
                                    record->coef.bwdK,    record->solution,     record->sourceTerm,
                                    record->nextSolution, record->updateMask};
    const std::ptrdiff_t spacing = *std::find_if(std::begin(arraySpacings), std::end(arraySpacings),
                                                 [](std::ptrdiff_t s) { return s >= gridPoints; });
    const std::ptrdiff_t compact = (gridPoints + 15) / 16 * 16 + 16;
    std::vector<float> spacedStorage(std::size_t(spacedOffset(spacing, spacedArrays - 1) + spacing));
    std::vector<float> compactStorage(std::size_t(compact * spacedArrays));
    std::vector<Layout> layouts;
    layouts.push_back({"record", blockOf(members, record.get()), {}, {}, {}});
    layouts.push_back({"spaced", arraysAt(spacedStorage.data(), spacing, false), {}, {}, {}});
    layouts.push_back({"arrays", arraysAt(compactStorage.data(), compact, true), {}, {}, {}});
    for (Layout& l : layouts) {
        initialiseBlockRows(l.block, 0, std::int64_t(l.block.jmax) * l.block.kmax, 1, problemKmax);
        l.planes.assign(std::size_t(ringLength(l.block)), 0.0);
        l.rowSquares.assign(std::size_t(2 * rowStride), 0.0);
    }
    for (int r = 0; r < rounds; ++r)
        for (Layout& l : layouts) {
            const UpdatePass pass{l.block, {l.planes.data(), l.rowSquares.data()}, nullptr, nullptr, nullptr,
                                  allInteriorRows(l.block)};
            float gosa = 0.0f;
            const auto start = Clock::now();
            updatePass(kernel, pass, gosa);
            copyPass(l.block, pass.rows);
            l.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    const double base = fastestTenth(layouts[0].seconds);
    for (const Layout& l : layouts) {
        const double t = fastestTenth(l.seconds);
        std::printf("%-6s %-6s fastest tenth %.3f ms  %+.1f%%\n", relaxKernelName(kernel), l.name, t * 1e3,
                    (t / base - 1.0) * 100.0);
    }
}
