// The portable kernel, one point at a time.
#include "relax_sweeps.h"

void updatePassScalar(const UpdatePass& pass, float& gosa) { runUpdatePass<ScalarOps>(pass, gosa); }
