// The answers known in advance: gosa's bits and the solution checksum that
// the single-process kernel gives for the default problem and every preset
// at their default sweeps. The kernels, rank and thread counts and
// decompositions all give the same bits, so a run of one of these that
// differs is wrong.
#pragma once

#include <cstdint>
#include <span>

struct Answer {
    std::uint32_t gosaBits;
    std::uint64_t checksum;
};

struct KnownAnswer {
    std::int32_t imax, jmax, kmax;
    std::int32_t sweeps;
    Answer answer;
};

std::span<const KnownAnswer> knownAnswers();

// False when the grid and sweeps have none.
bool knownAnswerFor(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t sweeps, Answer& answer);
