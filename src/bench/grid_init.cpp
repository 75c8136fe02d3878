/*
 * Sets the shared grid's arrays to their starting values, for the extents the caller has already
 * stored in it. The listed arrays are first zeroed over their full storage, then filled inside the
 * active box only, so their points beyond the extents stay zero.
 */
#include "grid.h"

#include <algorithm>

Grid grid;

namespace {

constexpr float oneSixth = 1.0f / 6.0f;  // 0x3E2AAAAB

void fillActiveBox(float* field, float value) {
    for (std::int32_t k = 1; k <= grid.kmax; ++k)
        for (std::int32_t j = 1; j <= grid.jmax; ++j)
            for (std::int32_t i = 1; i <= grid.imax; ++i)
                field[gridIndex(i, j, k)] = value;
}

// Each plane k holds (k-1)^2 / (kmax-1)^2, divided in double.
void fillProfile() {
    // With kmax 65 this is 4096, so plane 33 holds 1024 / 4096 = 0.25; kmax must exceed 1 to keep
    // the divisor nonzero.
    const std::int32_t last = (grid.kmax - 1) * (grid.kmax - 1);
    for (std::int32_t k = 1; k <= grid.kmax; ++k) {
        const std::int32_t square = (k - 1) * (k - 1);
        const auto value = static_cast<float>(static_cast<double>(square) / static_cast<double>(last));
        for (std::int32_t j = 1; j <= grid.jmax; ++j)
            for (std::int32_t i = 1; i <= grid.imax; ++i)
                grid.solution[gridIndex(i, j, k)] = value;
    }
}

}  // namespace

void initialiseGrid() {
    struct Initial {
        float* field;
        float value;
    };
    Coefficients& c = grid.coef;
    const Initial fields[] = {
        {grid.updateMask, 1.0f}, {grid.sourceTerm, 0.0f}, {grid.solution, 0.0f},
        {c.bwdK, 1.0f},          {c.bwdJ, 1.0f},          {c.bwdI, 1.0f},
        {c.crossIK, 0.0f},       {c.crossJK, 0.0f},       {c.crossIJ, 0.0f},
        {c.diagScale, oneSixth}, {c.fwdK, 1.0f},          {c.fwdJ, 1.0f},
        {c.fwdI, 1.0f},
    };
    for (const Initial& f : fields) std::fill_n(f.field, gridPoints, 0.0f);
    for (const Initial& f : fields) {
        // The solution's value in the table goes unused, since its start varies by plane.
        if (f.field == grid.solution)
            fillProfile();
        else
            fillActiveBox(f.field, f.value);
    }
}
