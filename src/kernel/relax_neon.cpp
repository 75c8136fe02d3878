// Two doubles per vector: Advanced SIMD, which every 64-bit Arm processor has.
#include <arm_neon.h>

#include "kernel/relax_sweeps.h"

namespace neon {

// Runs the shared relaxation pass two points at a time: this type gives the pass templates their
// vector operations, and the two functions below instantiate them.
struct Ops {
    using Vec = float64x2_t;
    // A row of 5 interior points takes two full vectors, then one overlapping the fourth point
    // again.
    static constexpr std::int32_t width = 2;
    static Vec fromFloats(const float* p) { return vcvt_f64_f32(vld1_f32(p)); }
    static Vec load(const double* p) { return vld1q_f64(p); }
    static void store(double* p, Vec v) { vst1q_f64(p, v); }
    // Narrows to two floats and writes just those 8 bytes.
    static void storeFloats(float* p, Vec v) { vst1_f32(p, vcvt_f32_f64(v)); }
    static Vec broadcast(double v) { return vdupq_n_f64(v); }
    static Vec add(Vec a, Vec b) { return vaddq_f64(a, b); }
    static Vec sub(Vec a, Vec b) { return vsubq_f64(a, b); }
    static Vec mul(Vec a, Vec b) { return vmulq_f64(a, b); }
};

void updatePass(const UpdatePass& pass, float& gosa) { runUpdatePass<Ops>(pass, gosa); }

void updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa) {
    runSpacedUpdatePass<Ops>(pass, spacing, gosa);
}

}  // namespace neon
