// --verify: the sweeps over the whole grid in one process, one thread and
// the scalar kernel, for an answer that owes nothing to the decomposition.
#pragma once

#include <cstdint>
#include <functional>

#include "mpi/outcome/known_answers.h"

// The bytes that it needs, or -1 when that count passes 2^63.
std::int64_t wholeGridBytes(std::int32_t imax, std::int32_t jmax, std::int32_t kmax);

// False when its storage cannot be had. afterSweep(n) follows the n-th
// sweep, so that the ranks waiting meanwhile hear how far it got.
bool wholeGridAnswer(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t sweeps,
                     const std::function<void(std::int32_t)>& afterSweep, Answer& answer);
