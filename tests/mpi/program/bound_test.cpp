// The bound beside the figure as a user meets it: the streaming pass's
// line in the text report and its object in the JSON one, their numbers
// consistent with each other and with the grid; none with --no-bound.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "mpi_runs.h"

namespace {

using testing_support::ChildResult;

// Two ranks of two threads, so that the pass runs over the ranks' split
// and the threads' shares; 31 x 15 x 27 interior points of 64 bytes.
const std::vector<std::string> small{"--grid", "33x17x29", "--sweeps", "3", "--repeat", "2", "--warmup", "0",
                                     "--threads", "2"};
constexpr std::int64_t smallBytes = 31LL * 15 * 27 * 64;

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

double number(const std::string& json, const std::string& key) { return std::stod(jsonValue(json, key)); }

void expectNear(double value, double expected, double relative, const std::string& what) {
    EXPECT_LE(std::fabs(value - expected), relative * std::fabs(expected)) << what << ": " << value << " vs " << expected;
}

TEST(Bound, TheJsonObjectAddsUp) {
    const ChildResult r = runRanks(2, with(small, {"--json"}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"("bound": (\{[^}]*\}))"))) << r.out;
    const std::string bound = m[1].str();
    EXPECT_EQ(jsonValue(bound, "bytes_per_sweep"), std::to_string(smallBytes));
    const double sweeps = number(bound, "sweeps_gb_per_s");
    const double pass = number(bound, "pass_gb_per_s");
    const double best = number(bound, "seconds");
    expectNear(sweeps, double(smallBytes) * 3 / number(r.out, "seconds") * 1e-9, 1e-5, "sweeps_gb_per_s");
    expectNear(pass, double(smallBytes) / best * 1e-9, 1e-5, "pass_gb_per_s");
    expectNear(number(bound, "fraction"), sweeps / pass, 1e-5, "fraction");
    const double passes = number(bound, "passes");
    EXPECT_GE(passes, 3);
    EXPECT_LE(passes, 10);
    EXPECT_GE(number(bound, "total_seconds"), passes * best);
    EXPECT_EQ(jsonValue(bound, "level"), jsonValue(r.out, "fits_in_cache") == "true" ? "\"cache\"" : "\"memory\"");
}

// The line follows the MFLOPS; its percentage is the sweeps' GB/s over
// the pass's, as printed to two decimals.
TEST(Bound, TheTextLineFollowsTheFigureAndAddsUp) {
    const ChildResult r = runRanks(2, small);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m,
        std::regex(R"(\n MFLOPS : [^\n]*\n bound : ([0-9.]+)% of the streaming pass, (a cache bound \(the problem fits )"
                   R"(the last-level caches\)|a memory bound): sweeps ([0-9.]+) GB/s, pass ([0-9.]+) GB/s )"
                   R"(\(best of (3|4|5|6|7|8|9|10)\), ([0-9]+) bytes a sweep\n noise :)")))
        << r.out;
    // The small grid fits any last-level cache the tests run on.
    EXPECT_EQ(m[2].str().substr(0, 7), "a cache");
    EXPECT_EQ(m[6].str(), std::to_string(smallBytes));
    const double sweeps = std::stod(m[3].str());
    const double pass = std::stod(m[4].str());
    ASSERT_GT(pass, 0.0);
    const double rounding = 100.0 * sweeps / pass * (0.005 / sweeps + 0.005 / pass) + 0.05;
    EXPECT_LE(std::fabs(std::stod(m[1].str()) - 100.0 * sweeps / pass), rounding) << m[0].str();
}

TEST(Bound, NoBoundGivesNullAndNoLine) {
    const ChildResult json = runRanks(2, with(small, {"--json", "--no-bound"}));
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(jsonValue(json.out, "bound"), "null");
    const ChildResult text = runRanks(2, with(small, {"--no-bound"}));
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_EQ(text.out.find(" bound : "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" MFLOPS : "), std::string::npos) << text.out;
}

}  // namespace
