/*
 * Sets up the global grid for tests and turns kernels and parameters into readable test names. The
 * fields come from initialiseGrid or, for a given seed, from draws out of small palettes whose
 * values make rounding order visible. Result arrays can then be compared bit by bit.
 */
#include "support/grid_state.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <random>

void configureStandard(std::int32_t imax, std::int32_t jmax, std::int32_t kmax) {
    grid.imax = imax;
    grid.jmax = jmax;
    grid.kmax = kmax;
    grid.relaxationFactor = 0.8f;
    initialiseGrid();
}

namespace {

// Values of sizes further apart than a double's precision, repeated often:
// equal large operands cancel exactly while small ones survive or vanish by
// the order of the operations, so a regrouping shows even after the rounding
// to float.
template <std::size_t size>
struct Palette {
    std::array<float, size> values;
    float operator()(std::mt19937& engine) const {
        // The distribution includes both ends, hence size - 1.
        return values[std::uniform_int_distribution<std::size_t>(0, size - 1)(engine)];
    }
};

// In double, (2^40 + 2^-20) - 2^40 gives 0, but (2^40 - 2^40) + 2^-20 keeps 2^-20.
constexpr Palette<8> solutions{{0x1p40f, -0x1p40f, 0x1.8p0f, -0x1.4p-1f, 0x1p-20f, -0x1.2p-18f, 0x1.2p12f, 0.0f}};
constexpr Palette<8> weights{{1.0f, -1.0f, 1.0f, -1.0f, 0.5f, 0x1p-12f, -0x1.8p-13f, 0.0f}};
constexpr Palette<4> diagonals{{1.0f / 6.0f, 0.25f, 0x1.2p-3f, 0x1p-10f}};
constexpr Palette<4> masks{{0.0f, 1.0f, 1.0f, 0.375f}};

}  // namespace

void randomiseGrid(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::uint32_t seed) {
    // One engine feeds the fills in turn, so reordering them changes the grid a seed gives.
    std::mt19937 engine(seed);
    const auto fill = [&engine](float* field, const auto& palette) {
        for (std::int32_t n = 0; n < gridPoints; ++n) field[n] = palette(engine);
    };
    Coefficients& c = grid.coef;
    for (float* field : {c.fwdI, c.fwdJ, c.fwdK, c.crossIJ, c.crossJK, c.crossIK, c.bwdI, c.bwdJ, c.bwdK})
        fill(field, weights);
    fill(c.diagScale, diagonals);
    fill(grid.updateMask, masks);
    for (float* field : {grid.sourceTerm, grid.solution, grid.nextSolution}) fill(field, solutions);
    grid.imax = imax;
    grid.jmax = jmax;
    grid.kmax = kmax;
    grid.relaxationFactor = 0.8f;
}

std::int32_t firstDifference(const float* a, const float* b) {
    // Bits count, not values: 0.0f and -0.0f differ, while a NaN matches an identical NaN.
    for (std::int32_t n = 0; n < gridPoints; ++n)
        if (std::memcmp(a + n, b + n, sizeof(float)) != 0) return n;
    return -1;
}

void PrintTo(RelaxKernel kernel, std::ostream* os) { *os << relaxKernelName(kernel); }

std::string identifierOf(const std::string& printed) {
    std::string name;
    bool separated = false;
    for (const char c : printed) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            // Stays false until a character is kept, and the underscore waits for the next kept
            // one: "(a, b)" gives a_b.
            separated = !name.empty();
            continue;
        }
        if (separated) name += '_';
        name += c;
        separated = false;
    }
    return name;
}
