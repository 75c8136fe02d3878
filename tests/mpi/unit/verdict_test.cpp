// The run's verdict from its repetitions' bits and the answer it is
// checked against, and the reason for a failure.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mpi/outcome/verdict.h"

namespace {

// The two answers share their gosa bits and differ only in the checksum's last digit, D against C,
// so comparing gosa alone would not tell bad from good.
const Answer right{0x3ADD5188u, 0x24FFC4BD8948B35Dull};
const Answer wrong{0x3ADD5188u, 0x24FFC4BD8948B35Cull};
const Repetition good{0.1, right.gosaBits, right.checksum};
const Repetition bad{0.1, wrong.gosaBits, wrong.checksum};

struct VerdictCase {
    const char* name;
    std::vector<Repetition> repetitions;
    // An empty optional means there is no answer of that kind to compare with; with both empty,
    // repetitions that agree end as unverified, not as a pass.
    std::optional<Answer> known;
    std::optional<Answer> verified;
    VerdictKind kind;
    std::string text;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, SayWhy) {
    const VerdictCase& c = GetParam();
    // The 1 is the number of warm-ups at the front of the repetitions: in OneDiffers the third
    // entry is therefore named repetition 2, and the first, which it is set against, warm-up 1.
    const Verdict v = verdictOf(c.repetitions, 1, c.known, c.verified);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.text, c.text);
}

const std::string rightText = "gosa 0x3ADD5188, checksum 0x24FFC4BD8948B35D";
const std::string wrongText = "gosa 0x3ADD5188, checksum 0x24FFC4BD8948B35C";

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores. TheWholeGridDisagrees matches the known answer and still fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, Verdicts,
    testing::Values(
        VerdictCase{"AllAgreeWithTheKnownAnswer", {good, good, good}, right, {}, VerdictKind::pass, "PASS"},
        VerdictCase{"AllAgreeWithTheWholeGrid", {good, good}, {}, right, VerdictKind::pass, "PASS"},
        VerdictCase{"AllAgreeAndNothingToCompare", {good, good}, {}, {}, VerdictKind::unverified, "unverified"},
        VerdictCase{"OneDiffers", {good, good, bad}, {}, {}, VerdictKind::fail,
                    "FAIL (repetition 2 ended with " + wrongText + ", warm-up 1 with " + rightText + ")"},
        VerdictCase{"AgreeOnAWrongAnswer", {bad, bad}, right, {}, VerdictKind::fail,
                    "FAIL (the run ended with " + wrongText + ", the known answer is " + rightText + ")"},
        VerdictCase{"TheWholeGridDisagrees", {good, good}, right, wrong, VerdictKind::fail,
                    "FAIL (the run ended with " + rightText + ", the whole grid on rank 0 with " + wrongText + ")"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
