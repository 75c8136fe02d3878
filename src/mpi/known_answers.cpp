/*
 * Looks up stored answers by exact grid extents and sweep count, in a table fixed at compile time.
 */
#include "known_answers.h"

namespace {

// Checked against the single-process kernel by the tests.
constexpr KnownAnswer table[] = {
    {128, 64, 64, 200, {0x3ADD5188u, 0x24FFC4BD8948B35Du}},
};

}  // namespace

std::span<const KnownAnswer> knownAnswers() { return table; }

bool knownAnswerFor(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t sweeps, Answer& answer) {
    for (const KnownAnswer& k : table)
        if (k.imax == imax && k.jmax == jmax && k.kmax == kmax && k.sweeps == sweeps) {
            answer = k.answer;
            return true;
        }
    // Without a match answer stays untouched, so callers must test the result first.
    return false;
}
