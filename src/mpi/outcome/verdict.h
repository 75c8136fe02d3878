// Whether a run's answer can be trusted: every repetition agrees and, where
// the answer is known in advance or was computed again by --verify, equals
// it.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "mpi/outcome/known_answers.h"
#include "mpi/outcome/repetitions.h"

enum class VerdictKind { pass, fail, unverified };

struct Verdict {
    VerdictKind kind;
    std::string text;  // "PASS", "FAIL (why)" or "unverified"
};

// repetitions: the warm-ups' and the timed ones', in order (at least one).
// known: the table's answer; verified: the whole grid's on rank 0.
Verdict verdictOf(std::span<const Repetition> repetitions, std::int32_t warmups, const std::optional<Answer>& known,
                  const std::optional<Answer>& verified);
