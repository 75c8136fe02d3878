// The built program interrupted and faulted by signals, as a terminal or
// another process sends them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/program_output.h"

namespace {

using testing_support::afterLineTwo;
using testing_support::ChildResult;
using testing_support::expectedReport;
using testing_support::isReportUpToItsEnd;
using testing_support::isSevere;
using testing_support::prompt;
using testing_support::runChild;

// The path comes from a macro that must expand to a string when this source is compiled; without
// the definition the build stops here.
const std::string program = RELAXBENCH_PROGRAM;

struct ConsoleEventCase {
    // Becomes the last part of the generated test's name, so it must be unique in the suite and
    // hold only letters, digits and underscores.
    std::string name;
    int signal;
    // Also chooses how strict the output check is: the test compares it with prompt to decide
    // whether a complete report can be demanded.
    std::string signalAfter;
    std::string event;
    int status;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the struct's
// namespace; a failure then shows the case name, not the struct's raw bytes.
void PrintTo(const ConsoleEventCase& c, std::ostream* os) { *os << c.name; }

class ConsoleEvent : public ::testing::TestWithParam<ConsoleEventCase> {};

// Standard input stays open, so a run that outpaces the signal waits at the
// prompt, where the signal ends it the same way.
TEST_P(ConsoleEvent, EndsTheRunWithItsLineAndNumber) {
    const ConsoleEventCase& c = GetParam();
    const ChildResult r = runChild(program, {.keepInputOpen = true, .signal = c.signal, .signalAfter = c.signalAfter});
    // Whole-string equality also rules out a traceback or a second line after the message.
    EXPECT_EQ(r.err, "zelrun: error (200): program aborting due to " + c.event + " event\r\n");
    EXPECT_TRUE(isReportUpToItsEnd(r.out)) << r.out;
    // At the prompt the report is complete, so the full text is required; after line two the run
    // may stop at a later line, and only the looser check above can hold.
    if (c.signalAfter == prompt) EXPECT_TRUE(std::regex_match(r.out, std::regex(expectedReport + prompt))) << r.out;
    // Tells an ordinary exit apart from death by the signal itself; a status of 0 means little
    // without it.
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

// The process id keeps test processes that run at once apart, but the same name gives the same
// path within one process. Nothing is created or cleared here; callers do that.
std::string scratchPath(const std::string& name) {
    return ::testing::TempDir() + "program_test_" + name + "." + std::to_string(getpid());
}

ChildResult interruptedRun(std::vector<std::string> environment) {
    return runChild(program, {.keepInputOpen = true,
                              .environment = std::move(environment),
                              .signal = SIGINT,
                              .signalAfter = afterLineTwo});
}

TEST(DiagnosticLog, GetsOneLinePerInterruptedRunWhetherDisplayedOrNot) {
    const std::string log = scratchPath("log");
    // The log is appended to, so text left by an earlier process with the same id would break the
    // exact comparison below; a missing file does no harm here.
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
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the child starts.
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
    // Only the start of the expected error output: isSevere also asks for a traceback after it.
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
    // Equality instead of isSevere: any traceback after the line fails the test, while the status
    // stays the same 157 as with a trace.
    EXPECT_EQ(r.err, "zelrun: severe (157): Program Exception - access violation\r\n");
    EXPECT_EQ(r.exitStatus, 157);
}

TEST(FaultSettings, IgnoredExceptionsLeaveTheProcessToDieByTheSignal) {
    const ChildResult r = runChild(program, {.keepInputOpen = true,
                                             .environment = {"QRV_IGNORE_EXCEPTIONS=true"},
                                             .signal = SIGSEGV,
                                             .signalAfter = afterLineTwo});
    EXPECT_EQ(r.err, "");
    // With the setting on, the signal itself ends the process, so termSignal is checked in place
    // of an exit status.
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.termSignal, SIGSEGV);
}

}  // namespace
