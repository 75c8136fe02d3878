#include <algorithm>

#include "kernel/grid_block.h"

namespace {

constexpr float oneSixth = 1.0f / 6.0f;  // 0x3E2AAAAB

void fillActiveBox(const GridBlock& b, float* field, float value) {
    for (std::int32_t k = 1; k <= b.kmax; ++k)
        for (std::int32_t j = 1; j <= b.jmax; ++j)
            std::fill_n(field + blockOffset(b, 1, j, k), std::max(b.imax, 0), value);
}

// Each plane k holds (k-1)^2 / (kmax-1)^2 of its global k, divided in double.
void fillProfile(const GridBlock& b, std::int32_t firstGlobalPlane, std::int32_t globalKmax) {
    const std::int64_t last = std::int64_t(globalKmax - 1) * (globalKmax - 1);
    for (std::int32_t k = 1; k <= b.kmax; ++k) {
        const std::int32_t globalK = firstGlobalPlane + k - 1;
        const std::int64_t square = std::int64_t(globalK - 1) * (globalK - 1);
        const auto value = static_cast<float>(static_cast<double>(square) / static_cast<double>(last));
        for (std::int32_t j = 1; j <= b.jmax; ++j)
            std::fill_n(b.solution + blockOffset(b, 1, j, k), std::max(b.imax, 0), value);
    }
}

}  // namespace

RowPlace placeOfRow(const GridBlock& b, std::int64_t row) {
    return {std::int32_t(2 + row % (b.jmax - 2)), std::int32_t(2 + row / (b.jmax - 2))};
}

void initialiseBlock(const GridBlock& b, std::int32_t firstGlobalPlane, std::int32_t globalKmax) {
    struct Initial {
        float* field;
        float value;
    };
    const CoefficientFields& c = b.coef;
    const Initial fields[] = {
        {b.updateMask, 1.0f}, {b.sourceTerm, 0.0f}, {c.bwdK, 1.0f},      {c.bwdJ, 1.0f},
        {c.bwdI, 1.0f},       {c.crossIK, 0.0f},    {c.crossJK, 0.0f},   {c.crossIJ, 0.0f},
        {c.diagScale, oneSixth}, {c.fwdK, 1.0f},    {c.fwdJ, 1.0f},      {c.fwdI, 1.0f},
    };
    for (const Initial& f : fields) fillActiveBox(b, f.field, f.value);
    fillProfile(b, firstGlobalPlane, globalKmax);
}
