// The portable kernel, one point at a time.
#include "relax_kernel.h"
#include "relax_sweeps.h"

void relaxSweepsScalar(std::int32_t loopCount, float& gosa) { relaxSweeps<ScalarOps>(loopCount, gosa); }
