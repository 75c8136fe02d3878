// The built program as its users run it: a child process with real pipes
// and files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

using testing_support::ChildResult;
using testing_support::ChildRun;
using testing_support::OutputTo;
using testing_support::runChild;

const std::string program = RELAXBENCH_PROGRAM;
// Serves both as plain text and as a regular expression. Its one special character is the closing
// dot, which matches a literal dot too, so it works unescaped.
const std::string prompt = "Quorvan Pause - Enter command<CR> or <CR> to continue.\n";

// What a finished run writes, as one pattern per line.
const std::vector<std::string> reportLines = {
    "  mimax=         129  mjmax=          65  mkmax=          65\r\n",
    "  imax=         128  jmax=          64  kmax=          64\r\n",
    " cpu : [ 0-9.E+-]{15} sec\\.\r\n",
    "  Loop executed for          200  times\r\n",
    "  Gosa :  1\\.6885260E-03\r\n",
    "  MFLOPS measured :[ 0-9.E+-]{15}\r\n",
    "  Score based on MMX Pentium 200MHz :[ 0-9.E+-]{15}\r\n",
};
// Built by a lambda that runs during static initialisation. It reads reportLines, which is ready
// only because it is defined earlier in the same source; moving this above it would read an
// unconstructed vector.
const std::string expectedReport = [] {
    std::string all;
    for (const std::string& line : reportLines) all += line;
    return all;
}();
const std::string afterLineTwo = "kmax=          64\r\n";

// Whether out holds report lines 1 and 2 and, if the run got further before
// it was stopped, only more of what a finished run writes, in whole lines.
bool isReportUpToItsEnd(const std::string& out) {
    std::vector<std::string> pieces = reportLines;
    pieces.push_back(prompt);
    std::size_t at = 0;
    std::size_t count = 0;
    for (const std::string& piece : pieces) {
        // Output may stop at a boundary between pieces. Output that ends inside a line gets past
        // this test and then fails to match: two whole lines plus " cpu : " reach the third
        // pattern and return false.
        if (at == out.size()) break;
        std::smatch match;
        // Must be a named string that outlives the match, because std::smatch keeps iterators into
        // it.
        const std::string rest = out.substr(at);
        // match_continuous ties the match to the start of rest; without it, stray text before a
        // piece would be skipped and at would advance by too little.
        if (!std::regex_search(rest, match, std::regex(piece), std::regex_constants::match_continuous)) return false;
        at += std::size_t(match.length(0));
        ++count;
    }
    return at == out.size() && count >= 2;
}

// A severe diagnostic's traceback: the header and one to twenty frames.
const std::string traceback =
    "Image              PC        Routine            Line        Source             \n"
    "([^\n]{17}  [0-9A-F]{8,}  Unknown               Unknown  Unknown\n){1,20}";

// The diagnostic line of a severe condition followed by its traceback.
bool isSevere(const std::string& err, const std::string& line) {
    // The line is compared literally, so its parentheses need no escaping. The order matters:
    // substr throws if err is shorter than line, and starts_with rules that out first. The rest
    // must match traceback from end to end.
    return err.starts_with(line) && std::regex_match(err.substr(line.size()), std::regex(traceback));
}

int countOf(const std::string& haystack, const std::string& needle) {
    int count = 0;
    // Resuming one character after each hit counts overlapping matches too, so "aa" occurs twice
    // in "aaa"; the prompt cannot overlap itself.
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
    // 5000 bytes is far more than the report and prompt take, so a file overwritten without being
    // cut would keep # characters at its end and fail the full match.
    std::ofstream(path) << std::string(5000, '#');
    const ChildResult r = runChild(program, {.input = "\r\n", .output = OutputTo::fileAsIs, .outputPath = path});
    EXPECT_TRUE(std::regex_match(testing_support::readFile(path), std::regex(expectedReport + prompt)));
    EXPECT_EQ(r.exitStatus, 0);
}

struct PauseCase {
    std::string name;
    std::string input;
    // Counts the first prompt too, so 1 means that the first reply ended the pause.
    int prompts;
    std::string mustAppear;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class ClosingPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(ClosingPause, RunsRepliesUntilAnEmptyLine) {
    const PauseCase& c = GetParam();
    const ChildResult r = runChild(program, {.input = c.input});
    // Searching from the first prompt keeps report text from meeting mustAppear. Without a prompt,
    // find returns npos and substr throws, which also fails the test.
    const std::string afterReport = r.out.substr(r.out.find(prompt));
    EXPECT_EQ(countOf(afterReport, prompt), c.prompts);
    EXPECT_NE(afterReport.find(c.mustAppear), std::string::npos);
    EXPECT_EQ(afterReport.find("never-run"), std::string::npos);
    EXPECT_EQ(r.exitStatus, 0);
}

// A line with a single space is a reply, so Blank prompts twice, and the end of input then ends
// the pause. In LongLine, "echo " takes 5 of the 1024 bytes, which leaves 1019 letters; the other
// 81 and the second command are dropped.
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
    // The system's text for the failed write, expected on a line of its own before the severe (38)
    // line.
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
    // Matters most for ClosedPipe: SIGPIPE's default action would kill the process, so a normal
    // exit shows that the failed write was handled as an error instead.
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 38);
}

// /dev/full is a Linux device that fails writes with ENOSPC, so the full-disk case needs no full
// disk.
INSTANTIATE_TEST_SUITE_P(Outputs, FailedWrite,
                         ::testing::Values(WriteFailure{"FullDevice", OutputTo::file, "/dev/full", "No space left on device"},
                                           WriteFailure{"ClosedPipe", OutputTo::closedPipe, "", "Broken pipe"}),
                         [](const auto& info) { return info.param.name; });

struct ConsoleEventCase {
    std::string name;
    int signal;
    std::string signalAfter;
    std::string event;
    int status;
};

void PrintTo(const ConsoleEventCase& c, std::ostream* os) { *os << c.name; }

class ConsoleEvent : public ::testing::TestWithParam<ConsoleEventCase> {};

// Standard input stays open, so a run that outpaces the signal waits at the
// prompt, where the signal ends it the same way.
TEST_P(ConsoleEvent, EndsTheRunWithItsLineAndNumber) {
    const ConsoleEventCase& c = GetParam();
    const ChildResult r = runChild(program, {.keepInputOpen = true, .signal = c.signal, .signalAfter = c.signalAfter});
    EXPECT_EQ(r.err, "zelrun: error (200): program aborting due to " + c.event + " event\r\n");
    EXPECT_TRUE(isReportUpToItsEnd(r.out)) << r.out;
    if (c.signalAfter == prompt) EXPECT_TRUE(std::regex_match(r.out, std::regex(expectedReport + prompt))) << r.out;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ConsoleEvent,
    ::testing::Values(ConsoleEventCase{"InterruptDuringTheSweeps", SIGINT, afterLineTwo, "control-C", 0},
                      ConsoleEventCase{"QuitDuringTheSweeps", SIGQUIT, afterLineTwo, "control-BREAK", 1},
                      ConsoleEventCase{"HangUpDuringTheSweeps", SIGHUP, afterLineTwo, "window-CLOSE", 2},
                      ConsoleEventCase{"InterruptAtThePrompt", SIGINT, prompt, "control-C", 0}),
    [](const auto& info) { return info.param.name; });

const std::string interrupted = "zelrun: error (200): program aborting due to control-C event\r\n";

std::string scratchPath(const std::string& name) {
    return ::testing::TempDir() + "program_test_" + name + "." + std::to_string(getpid());
}

// The signal and the moment it is sent are fixed here, so callers differ only in the environment
// and can share one expected message.
ChildResult interruptedRun(std::vector<std::string> environment) {
    return runChild(program, {.keepInputOpen = true,
                              .environment = std::move(environment),
                              .signal = SIGINT,
                              .signalAfter = afterLineTwo});
}

TEST(DiagnosticLog, GetsOneLinePerInterruptedRunWhetherDisplayedOrNot) {
    const std::string log = scratchPath("log");
    // Both runs append to this path, so it must start out absent for the log to equal exactly two
    // lines.
    std::remove(log.c_str());
    const ChildResult shown = interruptedRun({"QRV_DIAGNOSTIC_LOG_FILE=" + log});
    const ChildResult hidden = interruptedRun({"QRV_DIAGNOSTIC_LOG_FILE=" + log, "QRV_DISABLE_DIAGNOSTIC_DISPLAY=1"});
    EXPECT_EQ(shown.err, interrupted);
    EXPECT_EQ(hidden.err, "");
    EXPECT_EQ(hidden.exitStatus, 0);
    EXPECT_EQ(testing_support::readFile(log), interrupted + interrupted);
}

TEST(ErrorStream, QRVT0AppendsTheDiagnosticsToItsFileInstead) {
    const std::string file = scratchPath("errors");
    // The earlier text shows whether the child appends or truncates: a truncated file would hold
    // the diagnostic alone.
    std::ofstream(file) << "earlier\n";
    const ChildResult r = interruptedRun({"QRVT0=" + file});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testing_support::readFile(file), "earlier\n" + interrupted);
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(DiagnosticLog, ThatCannotBeOpenedIsSkippedWithoutAWord) {
    const ChildResult r = interruptedRun({"QRV_DIAGNOSTIC_LOG_FILE=/nonexistent/dir/log"});
    EXPECT_EQ(r.err, interrupted);
    EXPECT_EQ(r.exitStatus, 0);
}

struct SentFault {
    std::string name;
    int signal;
    std::string line;
    int status;
};

void PrintTo(const SentFault& c, std::ostream* os) { *os << c.name; }

class FaultSignal : public ::testing::TestWithParam<SentFault> {};

TEST_P(FaultSignal, EndsTheRunWithItsSevereDiagnostic) {
    const SentFault& c = GetParam();
    const ChildResult r = runChild(program, {.keepInputOpen = true, .signal = c.signal, .signalAfter = afterLineTwo});
    EXPECT_TRUE(isSevere(r.err, c.line)) << r.err;
    EXPECT_TRUE(isReportUpToItsEnd(r.out)) << r.out;
    EXPECT_TRUE(r.exited);
    // The status repeats the number in the diagnostic, such as 157 in both for SIGSEGV, so the two
    // fields of a case must change together.
    EXPECT_EQ(r.exitStatus, c.status);
}

// A signal sent by another process carries no fault details: each takes its
// signal's general row; SIGFPE's code is 8 << 8 | SI_USER.
INSTANTIATE_TEST_SUITE_P(
    Signals, FaultSignal,
    ::testing::Values(SentFault{"Segv", SIGSEGV, "zelrun: severe (157): Program Exception - access violation\r\n", 157},
                      SentFault{"Bus", SIGBUS, "zelrun: severe (167): Program Exception - in page error\r\n", 167},
                      SentFault{"Ill", SIGILL, "zelrun: severe (168): Program Exception - illegal instruction\r\n", 168},
                      SentFault{"Trap", SIGTRAP, "zelrun: severe (159): Program Exception - breakpoint\r\n", 159},
                      SentFault{"Fpe", SIGFPE,
                                "zelrun: severe (172): Program Exception - exception code = 0x800 (2048)\r\n", 172}),
    [](const auto& info) { return info.param.name; });

TEST(FaultSettings, DisabledStackTraceLeavesTheLineAlone) {
    const ChildResult r = runChild(program, {.keepInputOpen = true,
                                             .environment = {"QRV_DISABLE_STACK_TRACE=1"},
                                             .signal = SIGSEGV,
                                             .signalAfter = afterLineTwo});
    EXPECT_EQ(r.err, "zelrun: severe (157): Program Exception - access violation\r\n");
    EXPECT_EQ(r.exitStatus, 157);
}

TEST(FaultSettings, IgnoredExceptionsLeaveTheProcessToDieByTheSignal) {
    const ChildResult r = runChild(program, {.keepInputOpen = true,
                                             .environment = {"QRV_IGNORE_EXCEPTIONS=true"},
                                             .signal = SIGSEGV,
                                             .signalAfter = afterLineTwo});
    // No diagnostic is written and no exit status exists, so the last check turns to termSignal,
    // which names the signal that killed the child.
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.termSignal, SIGSEGV);
}

}  // namespace
