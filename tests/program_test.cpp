// The built program as its users run it: a child process with real pipes
// and files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "support/child_process.h"

namespace {

using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::OutputTo;
using testing_support::runChild;

const std::string program = RELAXBENCH_PROGRAM;
const std::string prompt = "Quorvan Pause - Enter command<CR> or <CR> to continue.\n";

const std::string expectedReport =
    "  mimax=         129  mjmax=          65  mkmax=          65\r\n"
    "  imax=         128  jmax=          64  kmax=          64\r\n"
    " cpu : [ 0-9.E+-]{15} sec\\.\r\n"
    "  Loop executed for          200  times\r\n"
    "  Gosa :  1\\.6885260E-03\r\n"
    "  MFLOPS measured :[ 0-9.E+-]{15}\r\n"
    "  Score based on MMX Pentium 200MHz :[ 0-9.E+-]{15}\r\n";

// A severe diagnostic's traceback: the header and one to twenty frames.
const std::string traceback =
    "Image              PC        Routine            Line        Source             \n"
    "([^\n]{17}  [0-9A-F]{8,}  Unknown               Unknown  Unknown\n){1,20}";

// The diagnostic line of a severe condition followed by its traceback.
bool isSevere(const std::string& err, const std::string& line) {
    return err.starts_with(line) && std::regex_match(err.substr(line.size()), std::regex(traceback));
}

int countOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

TEST(Program, ReportAndPromptOnAPipe) {
    const ChildResult r = runChild(program, {.input = "\n"});
    EXPECT_TRUE(std::regex_match(r.out, std::regex(expectedReport + prompt))) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(Program, ReportToAFileCutsOffWhatTheFileHeldBefore) {
    const std::string path = ::testing::TempDir() + "program_test_report." + std::to_string(getpid()) + ".txt";
    std::ofstream(path) << std::string(5000, '#');
    const ChildResult r = runChild(program, {.input = "\r\n", .output = OutputTo::fileAsIs, .outputPath = path});
    EXPECT_TRUE(std::regex_match(testing_support::readFile(path), std::regex(expectedReport + prompt)));
    EXPECT_EQ(r.exitStatus, 0);
}

struct PauseCase {
    std::string name;
    std::string input;
    int prompts;
    std::string mustAppear;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class ClosingPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(ClosingPause, RunsRepliesUntilAnEmptyLine) {
    const PauseCase& c = GetParam();
    const ChildResult r = runChild(program, {.input = c.input});
    const std::string afterReport = r.out.substr(r.out.find(prompt));
    EXPECT_EQ(countOf(afterReport, prompt), c.prompts);
    EXPECT_NE(afterReport.find(c.mustAppear), std::string::npos);
    EXPECT_EQ(afterReport.find("never-run"), std::string::npos);
    EXPECT_EQ(r.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ClosingPause,
    ::testing::Values(PauseCase{"CrLf", "\r\n", 1, ""}, PauseCase{"Lf", "\n", 1, ""},
                      // End of input ends the pause like an empty line.
                      PauseCase{"EndOfInput", "", 1, ""}, PauseCase{"Blank", " \n", 2, ""},
                      PauseCase{"Command", "echo from-the-command\n", 2, "from-the-command\n"},
                      // Only the first 1024 bytes are a command; the rest of the line is dropped.
                      PauseCase{"LongLine", "echo " + std::string(1100, 'a') + "; echo never-run\n", 2,
                                std::string(1019, 'a') + "\n"}),
    [](const auto& info) { return info.param.name; });

struct WriteFailure {
    std::string name;
    OutputTo output;
    std::string path;
    std::string reason;
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class FailedWrite : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(FailedWrite, EndsTheRunWithItsDiagnostic) {
    const WriteFailure& c = GetParam();
    const ChildResult r = runChild(program, {.input = "\n", .output = c.output, .outputPath = c.path});
    EXPECT_TRUE(isSevere(r.err, "zelrun: " + c.reason +
                                    "\r\nzelrun: severe (38): error during write, unit -1, file CONOUT$\r\n"))
        << r.err;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 38);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailedWrite,
                         ::testing::Values(WriteFailure{"FullDevice", OutputTo::file, "/dev/full", "No space left on device"},
                                           WriteFailure{"ClosedPipe", OutputTo::closedPipe, "", "Broken pipe"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
