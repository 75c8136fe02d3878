// The portable kernel, one point at a time.
#include "kernel/relax_sweeps.h"

namespace scalar {

void updatePass(const UpdatePass& pass, float& gosa) { runUpdatePass<ScalarOps>(pass, gosa); }

}  // namespace scalar
