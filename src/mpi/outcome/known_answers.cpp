#include "mpi/outcome/known_answers.h"

namespace {

// The default problem and the presets at their sweeps, checked against
// the single-process kernel by the tests.
constexpr KnownAnswer table[] = {
    {32, 16, 16, 200, {0x3836AD2Eu, 0xAB469E7D92B77635u}},
    {64, 32, 32, 200, {0x3A9B88FEu, 0xCFD426C47EFF4FCDu}},
    {128, 64, 64, 200, {0x3ADD5188u, 0x24FFC4BD8948B35Du}},
    {256, 128, 128, 200, {0x3AA34D7Du, 0x1FC505A8F6C033E5u}},
    {640, 320, 320, 20, {0x3A30AD20u, 0x06B60D43FBDC2C65u}},
};

}  // namespace

std::span<const KnownAnswer> knownAnswers() { return table; }

bool knownAnswerFor(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t sweeps, Answer& answer) {
    for (const KnownAnswer& k : table)
        if (k.imax == imax && k.jmax == jmax && k.kmax == kmax && k.sweeps == sweeps) {
            answer = k.answer;
            return true;
        }
    return false;
}
