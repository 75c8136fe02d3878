// The straightforward triple loop that defines the sweep's arithmetic; the
// production kernels must reproduce it bit for bit.
#pragma once

#include <cstdint>

void referenceRelax(std::int32_t loopCount, float& gosa);
