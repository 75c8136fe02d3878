// The update pass written once over a vector of doubles; each kernel source
// includes it with its own operations and compiler flags. Everything here
// sits in an anonymous namespace, private to that one source, and reaches
// grid_block.h only through functions defined out of line, so that no
// function compiled for one instruction set can be linked in place of
// another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kernel/grid_block.h"
#include "kernel/grid_record.h"
#include "kernel/relax_kernel.h"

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

// Where a block's coefficient, source, mask and result rows are. Any block
// keeps one pointer per array. A grid record keeps all of its arrays at
// fixed distances from one address and has fixed strides, so one register
// reaches every stream; with a pointer each, the AVX2 loop runs out of
// registers and is a sixth slower. A layout that writes solution reads
// nextSolution: the blocked sweeps take the two in turn.
template <bool intoSolution>
struct ArrayLayout {
    struct Rows {
        CoefficientFields coef;
        const float* sourceTerm;
        const float* updateMask;
        float* nextSolution;
        const float* fwdI() const { return coef.fwdI; }
        const float* fwdJ() const { return coef.fwdJ; }
        const float* fwdK() const { return coef.fwdK; }
        const float* diagScale() const { return coef.diagScale; }
        const float* crossIJ() const { return coef.crossIJ; }
        const float* crossJK() const { return coef.crossJK; }
        const float* crossIK() const { return coef.crossIK; }
        const float* bwdI() const { return coef.bwdI; }
        const float* bwdJ() const { return coef.bwdJ; }
        const float* bwdK() const { return coef.bwdK; }
        const float* source() const { return sourceTerm; }
        const float* mask() const { return updateMask; }
        float* next() const { return nextSolution; }
    };
    static std::ptrdiff_t rowStride(const GridBlock& b) { return b.rowStride; }
    static std::ptrdiff_t planeStride(const GridBlock& b) { return b.planeStride; }
    using RingShape = RingStrides;
    static RingShape ringShape(const GridBlock& b) { return ringStridesOf(b); }
    static const float* input(const GridBlock& b) { return intoSolution ? b.nextSolution : b.solution; }
    static Rows rows(const GridBlock& b, std::ptrdiff_t n) {
        const CoefficientFields& f = b.coef;
        return {{f.fwdI + n, f.fwdJ + n, f.fwdK + n, f.diagScale + n, f.crossIJ + n, f.crossJK + n,
                 f.crossIK + n, f.bwdI + n, f.bwdJ + n, f.bwdK + n},
                b.sourceTerm + n,
                b.updateMask + n,
                (intoSolution ? b.solution : b.nextSolution) + n};
    }
};

template <bool intoSolution>
struct RecordLayout {
    struct Rows {
        Grid* record;
        std::ptrdiff_t n;
        const float* fwdI() const { return record->coef.fwdI + n; }
        const float* fwdJ() const { return record->coef.fwdJ + n; }
        const float* fwdK() const { return record->coef.fwdK + n; }
        const float* diagScale() const { return record->coef.diagScale + n; }
        const float* crossIJ() const { return record->coef.crossIJ + n; }
        const float* crossJK() const { return record->coef.crossJK + n; }
        const float* crossIK() const { return record->coef.crossIK + n; }
        const float* bwdI() const { return record->coef.bwdI + n; }
        const float* bwdJ() const { return record->coef.bwdJ + n; }
        const float* bwdK() const { return record->coef.bwdK + n; }
        const float* source() const { return record->sourceTerm + n; }
        const float* mask() const { return record->updateMask + n; }
        float* next() const { return (intoSolution ? record->solution : record->nextSolution) + n; }
    };
    static constexpr std::ptrdiff_t rowStride(const GridBlock&) { return ::rowStride; }
    static constexpr std::ptrdiff_t planeStride(const GridBlock&) { return ::planeStride; }
    struct RingShape {
        static constexpr std::ptrdiff_t row = ::rowStride;
        static constexpr std::ptrdiff_t plane = ::planeStride;
    };
    static constexpr RingShape ringShape(const GridBlock&) { return {}; }
    static const float* input(const GridBlock& b) { return intoSolution ? b.nextSolution : b.solution; }
    static Rows rows(const GridBlock& b, std::ptrdiff_t n) { return {b.record, n}; }
};

// Arrays a fixed distance apart in the order of spacedStreams, the distance
// one of arraySpacings: one register reaches every stream, as in a record,
// while the strides follow the block. The streams are addressed from the
// middle one so that the farthest lies within a 32-bit displacement.
template <std::ptrdiff_t spacing, bool intoSolution>
struct SpacedLayout {
    struct Rows {
        const float* middle;  // bwdI
        // Folded while compiling: nothing of grid_block.h runs here.
        template <int slot>
        static constexpr std::ptrdiff_t fromMiddle = spacedOffset(spacing, slot) - spacedOffset(spacing, 7);
        template <int slot>
        const float* at() const { return middle + fromMiddle<slot>; }
        const float* fwdI() const { return at<0>(); }
        const float* fwdJ() const { return at<1>(); }
        const float* fwdK() const { return at<2>(); }
        const float* diagScale() const { return at<3>(); }
        const float* crossIJ() const { return at<4>(); }
        const float* crossJK() const { return at<5>(); }
        const float* crossIK() const { return at<6>(); }
        const float* bwdI() const { return at<7>(); }
        const float* bwdJ() const { return at<8>(); }
        const float* bwdK() const { return at<9>(); }
        const float* source() const { return at<11>(); }
        float* next() const { return const_cast<float*>(at<intoSolution ? 10 : 12>()); }
        const float* mask() const { return at<13>(); }
    };
    static std::ptrdiff_t rowStride(const GridBlock& b) { return b.rowStride; }
    static std::ptrdiff_t planeStride(const GridBlock& b) { return b.planeStride; }
    using RingShape = RingStrides;
    static RingShape ringShape(const GridBlock& b) { return ringStridesOf(b); }
    static const float* input(const GridBlock& b) { return intoSolution ? b.nextSolution : b.solution; }
    static Rows rows(const GridBlock& b, std::ptrdiff_t n) { return {b.coef.bwdI + n}; }
};

// The ring holds double copies of solution planes. Planes k-1, k and k+1
// occupy slots by k mod 3; a record's ring is laid out like the record, its
// strides constants.
template <class Layout>
struct Ring {
    double* planes;
    typename Layout::RingShape strides;
    static Ring of(const UpdatePass& pass) { return {pass.scratch.planes, Layout::ringShape(pass.block)}; }
    double* plane(std::int32_t k) const { return planes + strides.plane * (k % 3); }
    double* row(std::int32_t j, std::int32_t k) const { return plane(k) + strides.row * (j - 1); }
};

// Rows firstJ .. lastJ of a plane, as the ring takes them.
struct RingRows {
    std::int32_t firstJ;
    std::int32_t lastJ;
};

template <class Ops>
void convertFloats(const float* in, double* out, std::ptrdiff_t count) {
    std::ptrdiff_t x = 0;
    for (; x + Ops::width <= count; x += Ops::width) Ops::store(out + x, Ops::fromFloats(in + x));
    for (; x < count; ++x) out[x] = in[x];
}

// Out of line, as g++ chose for the record before the ring had strides of
// its own: inlined into the pass, the console program's sweeps ran 6% slower.
template <class Ops, class Layout>
[[gnu::noinline]] void convertPlane(const UpdatePass& pass, Ring<Layout> ring, std::int32_t k, RingRows rows) {
    const GridBlock& b = pass.block;
    if (pass.beforePlane != nullptr) pass.beforePlane(pass.hookContext, k);
    const std::ptrdiff_t rs = Layout::rowStride(b);
    const float* in = Layout::input(b) + Layout::planeStride(b) * (k - 1) + rs * (rows.firstJ - 1);
    double* out = ring.row(rows.firstJ, k);
    if (ring.strides.row == rs) return convertFloats<Ops>(in, out, rs * (rows.lastJ - rows.firstJ) + b.imax);
    for (std::int32_t j = rows.firstJ; j <= rows.lastJ; ++j, in += rs, out += ring.strides.row)
        convertFloats<Ops>(in, out, b.imax);
}

// The nine solution rows around row (j, k), each at its i = 1, and where
// the row's other arrays are.
template <class Layout>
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
    typename Layout::Rows rows;
};

template <class Layout>
RowNeighbourhood<Layout> neighbourhoodOf(const UpdatePass& pass, const Ring<Layout>& ring, std::int32_t j,
                                         std::int32_t k) {
    const std::ptrdiff_t rs = ring.strides.row;
    const double* b = ring.row(j, k - 1);
    const double* c = ring.row(j, k);
    const double* a = ring.row(j, k + 1);
    return {b,      b - rs, b + rs, c, c - rs, c + rs, a, a - rs, a + rs,
            Layout::rows(pass.block, Layout::rowStride(pass.block) * (j - 1) + Layout::planeStride(pass.block) * (k - 1))};
}

// The points from offset x (i = x + 1) on, one vector's width of them; the
// squared corrections go to squares in order.
template <class Ops, class Layout>
inline void updatePoints(const RowNeighbourhood<Layout>& r, std::int32_t x, typename Ops::Vec omega,
                         double* squares) {
    using V = Ops;
    const auto& c = r.rows;
    const auto s = [x](const double* row, std::int32_t di) { return V::load(row + x + di); };
    const auto coefficient = [x](const float* row) { return V::fromFloats(row + x); };

    const auto t1 = V::mul(coefficient(c.fwdI()), s(r.centre, 1));
    const auto t2 = V::mul(coefficient(c.fwdJ()), s(r.upper, 0));
    const auto t3 = V::mul(coefficient(c.fwdK()), s(r.above, 0));
    const auto t4 = V::mul(coefficient(c.crossIJ()),
                           V::add(V::sub(V::sub(s(r.upper, 1), s(r.lower, 1)), s(r.upper, -1)), s(r.lower, -1)));
    const auto t5 = V::mul(coefficient(c.crossJK()),
                           V::add(V::sub(V::sub(s(r.aboveUpper, 0), s(r.aboveLower, 0)), s(r.belowUpper, 0)),
                                  s(r.belowLower, 0)));
    const auto t6 = V::mul(coefficient(c.crossIK()),
                           V::add(V::sub(V::sub(s(r.above, 1), s(r.above, -1)), s(r.below, 1)), s(r.below, -1)));
    const auto t7 = V::mul(coefficient(c.bwdI()), s(r.centre, -1));
    const auto t8 = V::mul(coefficient(c.bwdJ()), s(r.lower, 0));
    const auto t9 = V::mul(coefficient(c.bwdK()), s(r.below, 0));
    const auto t10 = coefficient(c.source());
    const auto sum = V::add(
        V::add(V::add(V::add(V::add(V::add(V::add(V::add(V::add(t1, t2), t3), t4), t5), t6), t7), t8), t9), t10);

    const auto own = s(r.centre, 0);
    const auto correction = V::mul(V::sub(V::mul(sum, coefficient(c.diagScale())), own), coefficient(c.mask()));
    V::store(squares, V::mul(correction, correction));
    V::storeFloats(c.next() + x, V::add(own, V::mul(omega, correction)));
}

// Updates the count interior points of one row. Meanwhile the previous row's
// squares, if any, are added to sum one at a time in order: the serial chain
// then runs alongside this row's independent vector work.
template <class Ops, class Layout>
void updateRow(const RowNeighbourhood<Layout>& r, std::int32_t count, double omega, double* squares,
               const double* previousSquares, double& sum) {
    constexpr std::int32_t w = Ops::width;
    const auto omegas = Ops::broadcast(omega);
    std::int32_t x = 0;
    if (previousSquares != nullptr) {
        for (; x + w <= count; x += w) {
            updatePoints<Ops, Layout>(r, x + 1, omegas, squares + x);
            for (std::int32_t t = 0; t < w; ++t) sum = sum + previousSquares[x + t];
        }
        for (std::int32_t y = x; y < count; ++y) sum = sum + previousSquares[y];
    } else {
        for (; x + w <= count; x += w) updatePoints<Ops, Layout>(r, x + 1, omegas, squares + x);
    }
    if (x == count) return;
    // The last vector overlaps points already done; it writes the same values.
    if (count >= w) {
        updatePoints<Ops, Layout>(r, count - w + 1, omegas, squares + count - w);
        return;
    }
    for (; x < count; ++x) updatePoints<ScalarOps, Layout>(r, x + 1, omega, squares + x);
}

// The rows of the pass, each with its neighbourhood; the ring takes each
// plane just before the first row that needs it.
template <class Ops, class Layout, class Row>
void forEachPassRow(const UpdatePass& pass, Row row) {
    const GridBlock& b = pass.block;
    const RowPlace first = placeOfRow(b, pass.rows.first);
    const RowPlace last = placeOfRow(b, pass.rows.first + pass.rows.count - 1);
    const RingRows rows = first.k == last.k ? RingRows{first.j - 1, last.j + 1} : RingRows{1, b.jmax};
    const Ring<Layout> ring = Ring<Layout>::of(pass);
    if (!pass.ringContinues) {
        convertPlane<Ops, Layout>(pass, ring, first.k - 1, rows);
        convertPlane<Ops, Layout>(pass, ring, first.k, rows);
    }
    for (std::int32_t k = first.k; k <= last.k; ++k) {
        convertPlane<Ops, Layout>(pass, ring, k + 1, rows);
        const std::int32_t end = k == last.k ? last.j : b.jmax - 1;
        for (std::int32_t j = k == first.k ? first.j : 2; j <= end; ++j)
            row(neighbourhoodOf<Layout>(pass, ring, j, k));
    }
}

// Every row's squares are stored in grid order, to be summed later.
template <class Ops, class Layout>
void updateStoringSquares(const UpdatePass& pass) {
    const GridBlock& b = pass.block;
    const std::int32_t count = b.imax - 2;
    const double omega = b.relaxationFactor;
    double* squares = pass.squares;
    double unused = 0.0;
    forEachPassRow<Ops, Layout>(pass, [&](const RowNeighbourhood<Layout>& r) {
        updateRow<Ops, Layout>(r, count, omega, squares, nullptr, unused);
        squares += count;
    });
}

// The row sum runs one row behind the update, in two alternating buffers.
template <class Ops, class Layout>
void updateSummingRows(const UpdatePass& pass, float& gosa) {
    const GridBlock& b = pass.block;
    const std::int32_t count = b.imax - 2;
    const double omega = b.relaxationFactor;
    double* const buffers[2] = {pass.scratch.rowSquares, pass.scratch.rowSquares + Layout::rowStride(b)};
    float partial = gosa;
    // A row left by the pass before waits in the first buffer.
    const double* previousSquares = pass.ringContinues ? buffers[0] : nullptr;
    std::int32_t current = pass.ringContinues ? 1 : 0;
    forEachPassRow<Ops, Layout>(pass, [&](const RowNeighbourhood<Layout>& r) {
        double sum = partial;
        updateRow<Ops, Layout>(r, count, omega, buffers[current], previousSquares, sum);
        if (previousSquares != nullptr) partial = static_cast<float>(sum);
        previousSquares = buffers[current];
        current ^= 1;
    });
    if (!pass.leavesLastRow) {
        gosa = continueRowSums(partial, previousSquares, 1, count);
        return;
    }
    if (previousSquares != buffers[0])
        for (std::int32_t x = 0; x < count; ++x) buffers[0][x] = previousSquares[x];
    gosa = partial;
}

template <class Ops, class Layout>
void runUpdatePassIn(const UpdatePass& pass, float& gosa) {
    if (pass.squares != nullptr)
        updateStoringSquares<Ops, Layout>(pass);
    else
        updateSummingRows<Ops, Layout>(pass, gosa);
}

template <class Ops>
void runUpdatePass(const UpdatePass& pass, float& gosa) {
    if (pass.block.record != nullptr) {
        if (pass.intoSolution) return runUpdatePassIn<Ops, RecordLayout<true>>(pass, gosa);
        return runUpdatePassIn<Ops, RecordLayout<false>>(pass, gosa);
    }
    if (pass.intoSolution) return runUpdatePassIn<Ops, ArrayLayout<true>>(pass, gosa);
    runUpdatePassIn<Ops, ArrayLayout<false>>(pass, gosa);
}

// A block whose arrays lie spacing apart, spacing one of arraySpacings.
template <class Ops, std::size_t n = 0>
void runSpacedUpdatePass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa) {
    if constexpr (n + 1 < std::size(arraySpacings)) {
        if (spacing != arraySpacings[n]) return runSpacedUpdatePass<Ops, n + 1>(pass, spacing, gosa);
    }
    if (pass.intoSolution) return runUpdatePassIn<Ops, SpacedLayout<arraySpacings[n], true>>(pass, gosa);
    runUpdatePassIn<Ops, SpacedLayout<arraySpacings[n], false>>(pass, gosa);
}

}  // namespace
