/*
 * Compares the bits and checksums of repetitions with each other and then with up to two reference
 * answers. The first mismatch decides the verdict and supplies its text. Agreement among
 * repetitions alone gives unverified; a pass needs a reference as well.
 */
#include "mpi/outcome/verdict.h"

#include <cstdio>

namespace {

std::string answerText(std::uint32_t gosaBits, std::uint64_t checksum) {
    char text[64];
    std::snprintf(text, sizeof text, "gosa 0x%08X, checksum 0x%016llX", gosaBits,
                  static_cast<unsigned long long>(checksum));
    return text;
}

std::string answerText(const Answer& a) { return answerText(a.gosaBits, a.checksum); }

std::string answerText(const Repetition& r) { return answerText(r.gosaBits, r.checksum); }

// Comparing bits lets a NaN equal the same NaN, and keeps 0.0 apart from -0.0.
bool same(const Repetition& a, const Repetition& b) { return a.gosaBits == b.gosaBits && a.checksum == b.checksum; }

bool same(const Repetition& r, const Answer& a) { return r.gosaBits == a.gosaBits && r.checksum == a.checksum; }

// The index counts warm-ups first: with 2 of them, index 1 is "warm-up 2" and index 2 is
// "repetition 1".
std::string repetitionName(std::size_t index, std::int32_t warmups) {
    const auto n = std::int64_t(index);
    return n < warmups ? "warm-up " + std::to_string(n + 1) : "repetition " + std::to_string(n - warmups + 1);
}

Verdict failed(const std::string& why) { return {VerdictKind::fail, "FAIL (" + why + ")"}; }

}  // namespace

Verdict verdictOf(std::span<const Repetition> repetitions, std::int32_t warmups, const std::optional<Answer>& known,
                  const std::optional<Answer>& verified) {
    // Needs at least one repetition, since front of an empty span is undefined.
    const Repetition& first = repetitions.front();
    for (std::size_t n = 1; n < repetitions.size(); ++n)
        if (!same(repetitions[n], first))
            return failed(repetitionName(n, warmups) + " ended with " + answerText(repetitions[n]) + ", " +
                          repetitionName(0, warmups) + " with " + answerText(first));
    // All repetitions equal the first by now, so testing that one covers them.
    if (known && !same(first, *known))
        return failed("the run ended with " + answerText(first) + ", the known answer is " + answerText(*known));
    if (verified && !same(first, *verified))
        return failed("the run ended with " + answerText(first) + ", the whole grid on rank 0 with " +
                      answerText(*verified));
    if (known || verified) return {VerdictKind::pass, "PASS"};
    return {VerdictKind::unverified, "unverified"};
}
