// Two doubles per vector: the x86-64 baseline every such CPU runs.
#include <emmintrin.h>

#include "kernel/relax_sweeps.h"

namespace sse2 {

// Feeds the shared pass templates SSE2 operations on two doubles, widening floats on load and
// narrowing results on store.
struct Ops {
    using Vec = __m128d;
    static constexpr std::int32_t width = 2;
    static Vec fromFloats(const float* p) {
        // The integer load reads only 8 bytes, the two floats wanted.
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    // Unaligned, since the stencil loads one row at offsets -1, 0 and 1.
    static Vec load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, Vec v) { _mm_storeu_pd(p, v); }
    static void storeFloats(float* p, Vec v) {
        // Only the low half holds results; a full store would overwrite the next two floats.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
    static Vec broadcast(double v) { return _mm_set1_pd(v); }
    static Vec add(Vec a, Vec b) { return _mm_add_pd(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
};

void updatePass(const UpdatePass& pass, float& gosa) { runUpdatePass<Ops>(pass, gosa); }

void updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa) {
    runSpacedUpdatePass<Ops>(pass, spacing, gosa);
}

}  // namespace sse2
