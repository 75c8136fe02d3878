// A block whose points lie more than 2^31 floats from its first: the
// kernels' and the passes' index arithmetic must be 64-bit throughout. The
// grid itself would need more memory than a test can have, so the block has
// few points and planes 2^30 floats apart, in address space reserved
// without memory behind it; only the pages the points touch get any.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "kernel/grid_block.h"
#include "kernel/relax_kernel.h"

namespace {

constexpr std::int32_t imax = 7, jmax = 4, kmax = 5;

// Address space for count elements of T, untouched until written.
template <class T>
class Reservation {
public:
    explicit Reservation(std::size_t count) : bytes_(count * sizeof(T)) {
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<T*>(p);
    }
    ~Reservation() {
        if (data_ != nullptr) munmap(data_, bytes_);
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    T* data() const { return data_; }

private:
    std::size_t bytes_;
    T* data_;
};

// The fourteen arrays one after another from base, each length floats.
GridBlock blockAt(float* base, std::ptrdiff_t length, std::ptrdiff_t planeStride) {
    float* a[spacedArrays];
    for (int f = 0; f < spacedArrays; ++f) a[f] = base + length * f;
    return {{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]},
            a[11], a[13], a[10], a[12], imax, jmax, kmax, imax, planeStride, 0.8f, nullptr};
}

// The same random values at the same points of both blocks.
void fillBoth(const GridBlock& a, const GridBlock& b) {
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    float* as[spacedArrays];
    float* bs[spacedArrays];
    spacedArraysOf(a, as);
    spacedArraysOf(b, bs);
    for (int f = 0; f < spacedArrays; ++f)
        for (std::int32_t k = 1; k <= kmax; ++k)
            for (std::int32_t j = 1; j <= jmax; ++j)
                for (std::int32_t i = 1; i <= imax; ++i) {
                    const float v = f == 3 ? 0.125f : value(engine);  // diagScale
                    as[f][blockOffset(a, i, j, k)] = v;
                    bs[f][blockOffset(b, i, j, k)] = v;
                }
}

TEST(LargeOffsets, PlanesBeyondTwoToThe31FloatsGiveTheCompactBlocksBits) {
    constexpr std::ptrdiff_t farPlanes = (std::ptrdiff_t(1) << 30) + 8;
    constexpr std::ptrdiff_t farLength = farPlanes * kmax;
    static_assert(farPlanes * (kmax - 2) > INT32_MAX);  // plane 4, the last that the pass updates
    const Reservation<float> farArrays(std::size_t(farLength) * spacedArrays);
    if (farArrays.data() == nullptr) GTEST_SKIP() << "no address space to reserve";
    const GridBlock far = blockAt(farArrays.data(), farLength, farPlanes);
    const Reservation<double> farRing(std::size_t(ringLength(far)));
    if (farRing.data() == nullptr) GTEST_SKIP() << "no address space to reserve";

    constexpr std::ptrdiff_t nearPlanes = imax * jmax;
    std::vector<float> nearArrays(std::size_t(nearPlanes * kmax + 16) * spacedArrays);
    const GridBlock near = blockAt(nearArrays.data(), nearPlanes * kmax + 16, nearPlanes);
    std::vector<double> nearRing(std::size_t(ringLength(near)));
    fillBoth(far, near);

    std::vector<double> rowSquares(2 * imax), farSquares((imax - 2) * 6), nearSquares((imax - 2) * 6);
    const RowRange all = allInteriorRows(far);
    const RowRange lastPlane{4, 2};  // both rows of plane 4, beyond 2^31 floats
    for (const RelaxKernel kernel : availableRelaxKernels()) {
        for (int sweep = 0; sweep < 2; ++sweep) {
            float farGosa = 0.0f, nearGosa = 0.0f;
            updatePass(kernel, {far, {farRing.data(), rowSquares.data()}, nullptr, nullptr, nullptr, all}, farGosa);
            updatePass(kernel, {near, {nearRing.data(), rowSquares.data()}, nullptr, nullptr, nullptr, all}, nearGosa);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(farGosa), std::bit_cast<std::uint32_t>(nearGosa))
                << relaxKernelName(kernel);
            copyPass(far, all);
            copyPass(near, all);
        }
        float unused = 0.0f;  // the squares are stored instead
        updatePass(kernel, {far, {farRing.data(), rowSquares.data()}, farSquares.data(), nullptr, nullptr, lastPlane},
                   unused);
        updatePass(kernel, {near, {nearRing.data(), rowSquares.data()}, nearSquares.data(), nullptr, nullptr, lastPlane},
                   unused);
        EXPECT_EQ(farSquares, nearSquares) << relaxKernelName(kernel);
        copyPass(far, lastPlane);
        copyPass(near, lastPlane);
        for (std::int32_t k = 1; k <= kmax; ++k)
            for (std::int32_t j = 1; j <= jmax; ++j)
                for (std::int32_t i = 1; i <= imax; ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(far.solution[blockOffset(far, i, j, k)]),
                              std::bit_cast<std::uint32_t>(near.solution[blockOffset(near, i, j, k)]))
                        << relaxKernelName(kernel) << " " << i << " " << j << " " << k;
    }
}

}  // namespace
