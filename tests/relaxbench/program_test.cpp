// The built program as its users run it: a child process with real pipes
// and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/host.h"
#include "support/program_output.h"

namespace {

using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::OutputTo;
using testing_support::runChild;

const std::string program = RELAXBENCH_PROGRAM;

using testing_support::countOf;
using testing_support::expectedReport;
using testing_support::prompt;

TEST(Program, ReportAndPromptOnAPipe) {
    const ChildResult r = runChild(program, {.input = "\n"});
    EXPECT_TRUE(std::regex_match(r.out, std::regex(expectedReport + prompt))) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(Program, ReportToAFileCutsOffWhatTheFileHeldBefore) {
    const std::string path = testing_support::temporaryPath("program_test_report") + ".txt";
    std::ofstream(path) << std::string(5000, '#');
    const ChildResult r = runChild(program, {.input = "\r\n", .output = OutputTo::fileAsIs, .outputPath = path});
    EXPECT_TRUE(std::regex_match(testing_support::readFile(path), std::regex(expectedReport + prompt)));
    EXPECT_EQ(r.exitStatus, 0);
}

// What a command printed, whichever line end its system uses.
std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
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
    const std::string afterReport = withoutCarriageReturns(r.out.substr(r.out.find(prompt)));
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
                                std::string(1019, 'a') + "\n"},
                      // ...and only the rest of that line: what follows it is the next reply.
                      PauseCase{"LongLineThenAnother", "echo " + std::string(1500, '0') + "; echo never-run\necho after\n",
                                3, "after\n"},
                      // Lines that arrive together are replies in turn, up to an empty one.
                      PauseCase{"LinesTogether", "echo first\necho second\n\necho never-run\n", 3,
                                "first\n" + prompt + "second\n"},
                      PauseCase{"LastLineWithoutLineEnd", "echo first\necho last", 3, "first\n" + prompt + "last\n"}),
    [](const auto& info) { return info.param.name; });

#if !defined(_WIN32)
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Commands that read standard input, as POSIX systems have them. The first
// read takes 1024 bytes and so ends inside the line after the 140 echoes.
INSTANTIATE_TEST_SUITE_P(
    CommandsReadingInput, ClosingPause,
    ::testing::Values(
        // The command gets what follows the line the pause has begun, which runs whole.
        PauseCase{"ReadsTheRest", "cat >/dev/null\n" + repeated("echo a\n", 140) + "echo FRAGMENT precious/dir/file\n",
                  143, "a\n" + prompt + "FRAGMENT precious/dir/file\n"},
        // What a command leaves is the next reply, never joined to that line.
        PauseCase{"ReadsPartOfTheRest",
                  "dd bs=1 count=2 2>/dev/null\n" + repeated("echo a\n", 140) +
                      "echo SPLIT the/long/tail\n-\n\necho never-run\n",
                  143, "a\n" + prompt + "SPLIT the/long/tail\n"},
        // A last line without a line end is whole once input ends, and runs.
        PauseCase{"ComesBeforeALastLineWithoutLineEnd", "cat >/dev/null\necho last", 3, "last\n"}),
    [](const auto& info) { return info.param.name; });
#endif

// A reply ended by CR LF runs what was typed, the CR no part of it.
TEST(Program, AReplyEndedByCrLfRunsTheCommandTyped) {
    const std::string path = testing_support::temporaryPath("program_test_typed");
    std::remove(path.c_str());
    const ChildResult r = runChild(program, {.input = "echo typed> " + path + "\r\n\r\n"});
    EXPECT_EQ(withoutCarriageReturns(testing_support::readFile(path)), "typed\n");
    EXPECT_EQ(r.exitStatus, 0);
    std::remove(path.c_str());
}

struct WriteFailure {
    std::string name;
    OutputTo output;
    std::string path;
    std::vector<int> errors;  // any of them may be the system's reason
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class FailedWrite : public ::testing::TestWithParam<WriteFailure> {};

std::string systemText(int errorNumber) {
    char text[1024];
    return platform::systemErrorText(errorNumber, text, sizeof text) ? text : "";
}

TEST_P(FailedWrite, EndsTheRunWithItsDiagnostic) {
    const WriteFailure& c = GetParam();
    if (c.output == OutputTo::file && c.path.empty())
        GTEST_SKIP() << "this system has no device that is always full";
    const ChildResult r = runChild(program, {.input = "\n", .output = c.output, .outputPath = c.path});
    const auto linesFor = [](int errorNumber) {
        return "zelrun: " + systemText(errorNumber) + "zelrun: severe (38): error during write, unit -1, file CONOUT$\r\n";
    };
    EXPECT_TRUE(std::any_of(c.errors.begin(), c.errors.end(),
                            [&](int e) { return testing_support::isSevere(r.err, linesFor(e)); }))
        << r.err << "expected for error " << c.errors.front() << ":\n" << linesFor(c.errors.front());
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, testing_support::statusSeenByParent(0xC0000026));
}

const testing_support::WriteErrors& errors = testing_support::writeErrors();
INSTANTIATE_TEST_SUITE_P(Outputs, FailedWrite,
                         ::testing::Values(WriteFailure{"FullDevice", OutputTo::file, errors.fullDevice, errors.fullDeviceErrors},
                                           WriteFailure{"ClosedPipe", OutputTo::closedPipe, "", errors.closedPipeErrors}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
