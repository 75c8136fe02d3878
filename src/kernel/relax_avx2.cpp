// Four doubles per vector. Built with AVX2 enabled but not FMA, and run only
// where the CPU reports AVX2.
#include <immintrin.h>

#include "kernel/relax_sweeps.h"

namespace avx2 {

struct Ops {
    using Vec = __m256d;
    static constexpr std::int32_t width = 4;
    static Vec fromFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static Vec load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, Vec v) { _mm256_storeu_pd(p, v); }
    static void storeFloats(float* p, Vec v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    static Vec broadcast(double v) { return _mm256_set1_pd(v); }
    static Vec add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
};

void updatePass(const UpdatePass& pass, float& gosa) { runUpdatePass<Ops>(pass, gosa); }

void updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa) {
    runSpacedUpdatePass<Ops>(pass, spacing, gosa);
}

}  // namespace avx2
