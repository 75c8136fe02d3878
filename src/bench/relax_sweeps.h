// The sweep loop written once over a vector of doubles; each kernel source
// includes it with its own operations and compiler flags. Everything here
// sits in an anonymous namespace so that no function compiled for one
// instruction set can be linked in place of another's.
#pragma once

#include <cstdint>
#include <cstring>

#include "grid.h"

namespace {

// One double per vector: the remainder of short rows and the portable path.
struct ScalarOps {
    using Vec = double;
    static constexpr std::int32_t width = 1;
    static Vec fromFloats(const float* p) { return *p; }
    static Vec load(const double* p) { return *p; }
    static void store(double* p, Vec v) { *p = v; }
    static void storeFloats(float* p, Vec v) { *p = static_cast<float>(v); }
    static Vec broadcast(double v) { return v; }
    static Vec add(Vec a, Vec b) { return a + b; }
    static Vec sub(Vec a, Vec b) { return a - b; }
    static Vec mul(Vec a, Vec b) { return a * b; }
};

// Double copies of solution planes, laid out like the grid's so one offset
// addresses a point in both. Planes k-1, k and k+1 occupy slots by k mod 3.
alignas(64) double solutionPlanes[3][planeStride];

template <class Ops>
void convertPlane(std::int32_t k) {
    const float* in = grid.solution + planeStride * (k - 1);
    double* out = solutionPlanes[k % 3];
    const std::int32_t count = rowStride * (grid.jmax - 1) + grid.imax;
    std::int32_t x = 0;
    for (; x + Ops::width <= count; x += Ops::width) Ops::store(out + x, Ops::fromFloats(in + x));
    for (; x < count; ++x) out[x] = in[x];
}

// The nine solution rows around row (j, k), each at its i = 1, and the
// grid offset of the row's own i = 1.
struct RowNeighbourhood {
    const double* below;
    const double* belowLower;
    const double* belowUpper;
    const double* centre;
    const double* lower;
    const double* upper;
    const double* above;
    const double* aboveLower;
    const double* aboveUpper;
    std::int32_t gridOffset;
};

RowNeighbourhood neighbourhoodOf(std::int32_t j, std::int32_t k) {
    const std::int32_t r = rowStride * (j - 1);
    const double* b = solutionPlanes[(k - 1) % 3] + r;
    const double* c = solutionPlanes[k % 3] + r;
    const double* a = solutionPlanes[(k + 1) % 3] + r;
    return {b, b - rowStride, b + rowStride, c, c - rowStride, c + rowStride,
            a, a - rowStride, a + rowStride, r + planeStride * (k - 1)};
}

// The points from offset x (i = x + 1) on, one vector's width of them; the
// squared corrections go to squares in order.
template <class Ops>
inline void updatePoints(const RowNeighbourhood& r, std::int32_t x, typename Ops::Vec omega, double* squares) {
    using V = Ops;
    const Coefficients& c = grid.coef;
    const std::int32_t n = r.gridOffset + x;
    const auto s = [x](const double* row, std::int32_t di) { return V::load(row + x + di); };
    const auto coefficient = [n](const float* field) { return V::fromFloats(field + n); };

    const auto t1 = V::mul(coefficient(c.fwdI), s(r.centre, 1));
    const auto t2 = V::mul(coefficient(c.fwdJ), s(r.upper, 0));
    const auto t3 = V::mul(coefficient(c.fwdK), s(r.above, 0));
    const auto t4 = V::mul(coefficient(c.crossIJ),
                           V::add(V::sub(V::sub(s(r.upper, 1), s(r.lower, 1)), s(r.upper, -1)), s(r.lower, -1)));
    const auto t5 = V::mul(coefficient(c.crossJK),
                           V::add(V::sub(V::sub(s(r.aboveUpper, 0), s(r.aboveLower, 0)), s(r.belowUpper, 0)),
                                  s(r.belowLower, 0)));
    const auto t6 = V::mul(coefficient(c.crossIK),
                           V::add(V::sub(V::sub(s(r.above, 1), s(r.above, -1)), s(r.below, 1)), s(r.below, -1)));
    const auto t7 = V::mul(coefficient(c.bwdI), s(r.centre, -1));
    const auto t8 = V::mul(coefficient(c.bwdJ), s(r.lower, 0));
    const auto t9 = V::mul(coefficient(c.bwdK), s(r.below, 0));
    const auto t10 = coefficient(grid.sourceTerm);
    const auto sum = V::add(
        V::add(V::add(V::add(V::add(V::add(V::add(V::add(V::add(t1, t2), t3), t4), t5), t6), t7), t8), t9), t10);

    const auto own = s(r.centre, 0);
    const auto correction = V::mul(V::sub(V::mul(sum, coefficient(c.diagScale)), own), coefficient(grid.updateMask));
    V::store(squares, V::mul(correction, correction));
    V::storeFloats(grid.nextSolution + n, V::add(own, V::mul(omega, correction)));
}

// Updates the count interior points of one row. Meanwhile the previous row's
// squares, if any, are added to sum one at a time in order: the serial chain
// then runs alongside this row's independent vector work.
template <class Ops>
void updateRow(const RowNeighbourhood& r, std::int32_t count, double omega, double* squares,
               const double* previousSquares, double& sum) {
    constexpr std::int32_t w = Ops::width;
    const auto omegas = Ops::broadcast(omega);
    std::int32_t x = 0;
    if (previousSquares != nullptr) {
        for (; x + w <= count; x += w) {
            updatePoints<Ops>(r, x + 1, omegas, squares + x);
            for (std::int32_t t = 0; t < w; ++t) sum = sum + previousSquares[x + t];
        }
        for (std::int32_t y = x; y < count; ++y) sum = sum + previousSquares[y];
    } else {
        for (; x + w <= count; x += w) updatePoints<Ops>(r, x + 1, omegas, squares + x);
    }
    if (x == count) return;
    // The last vector overlaps points already done; it writes the same values.
    if (count >= w) {
        updatePoints<Ops>(r, count - w + 1, omegas, squares + count - w);
        return;
    }
    for (; x < count; ++x) updatePoints<ScalarOps>(r, x + 1, omega, squares + x);
}

void copyInterior() {
    const std::int32_t count = grid.imax - 2;
    if (count <= 0) return;
    for (std::int32_t k = 2; k <= grid.kmax - 1; ++k)
        for (std::int32_t j = 2; j <= grid.jmax - 1; ++j) {
            const std::int32_t n = 1 + rowStride * (j - 1) + planeStride * (k - 1);
            std::memcpy(grid.solution + n, grid.nextSolution + n, sizeof(float) * std::size_t(count));
        }
}

template <class Ops>
void relaxSweeps(std::int32_t loopCount, float& gosa) {
    const double omega = grid.relaxationFactor;
    const std::int32_t count = grid.imax - 2;
    alignas(64) double squares[2][mimax];
    for (std::int32_t sweep = 0; sweep < loopCount; ++sweep) {
        gosa = 0.0f;
        const double* previousSquares = nullptr;
        std::int32_t current = 0;
        for (std::int32_t k = 2; k <= grid.kmax - 1; ++k) {
            if (k == 2) {
                convertPlane<Ops>(1);
                convertPlane<Ops>(2);
            }
            convertPlane<Ops>(k + 1);
            for (std::int32_t j = 2; j <= grid.jmax - 1; ++j) {
                double sum = gosa;
                updateRow<Ops>(neighbourhoodOf(j, k), count, omega, squares[current], previousSquares, sum);
                if (previousSquares != nullptr) gosa = static_cast<float>(sum);
                previousSquares = squares[current];
                current ^= 1;
            }
        }
        if (previousSquares != nullptr) {
            double sum = gosa;
            for (std::int32_t y = 0; y < count; ++y) sum = sum + previousSquares[y];
            gosa = static_cast<float>(sum);
        }
        copyInterior();
    }
}

}  // namespace
