// The portable kernel, one point at a time.
#include "kernel/relax_sweeps.h"

namespace scalar {

void updatePass(const UpdatePass& pass, float& gosa) { runUpdatePass<ScalarOps>(pass, gosa); }

void updateSpacedPass(const UpdatePass& pass, std::ptrdiff_t spacing, float& gosa) {
    runSpacedUpdatePass<ScalarOps>(pass, spacing, gosa);
}

}  // namespace scalar
