// The built program interrupted from the console, and where its
// diagnostics go then.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/host.h"
#include "support/program_output.h"

namespace {

using testing_support::afterLineTwo;
using testing_support::ChildResult;
using testing_support::expectedReport;
using testing_support::isReportUpToItsEnd;
using testing_support::prompt;
using testing_support::runChild;

// Starts the built program as a child, has it signalled at a chosen point of its output, and
// checks its error text, output and exit status. The parameterized cases vary the signal and the
// moment it is sent. The other tests share one interrupted run and vary only its environment, to
// see whether the diagnostic line lands on standard error, in a file or in both.
const std::string program = RELAXBENCH_PROGRAM;

struct ConsoleEventCase {
    std::string name;
    // Zero marks an event that this host cannot deliver; the test then skips the case.
    int signal;
    // Also selects the output check: only a case that waits for the prompt must show the complete
    // report.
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
    if (c.signal == 0) GTEST_SKIP() << "this system cannot deliver " << c.event << " to a child";
    const ChildResult r = runChild(program, {.keepInputOpen = true, .signal = c.signal, .signalAfter = c.signalAfter});
    // An exact comparison, so nothing may follow the line, not even a traceback.
    EXPECT_EQ(r.err, "zelrun: error (200): program aborting due to " + c.event + " event\r\n");
    EXPECT_TRUE(isReportUpToItsEnd(r.out)) << r.out;
    // By the time the prompt is out the report is complete, so the whole output must match. A
    // signal during the sweeps can land at varying points, which leaves only the looser check
    // above.
    if (c.signalAfter == prompt) EXPECT_TRUE(std::regex_match(r.out, std::regex(expectedReport + prompt))) << r.out;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, c.status);
}

const testing_support::ConsoleEventSignals& signals = testing_support::consoleEventSignals();
INSTANTIATE_TEST_SUITE_P(
    Signals, ConsoleEvent,
    ::testing::Values(ConsoleEventCase{"InterruptDuringTheSweeps", signals.interrupt, afterLineTwo, "control-C", 0},
                      ConsoleEventCase{"BreakDuringTheSweeps", signals.breakKey, afterLineTwo, "control-BREAK", 1},
                      ConsoleEventCase{"WindowCloseDuringTheSweeps", signals.windowClosed, afterLineTwo,
                                       "window-CLOSE", 2},
                      ConsoleEventCase{"InterruptAtThePrompt", signals.interrupt, prompt, "control-C", 0}),
    [](const auto& info) { return info.param.name; });

const std::string interrupted = "zelrun: error (200): program aborting due to control-C event\r\n";

std::string scratchPath(const std::string& name) { return testing_support::temporaryPath("program_test_" + name); }

ChildResult interruptedRun(std::vector<std::string> environment) {
    return runChild(program, {.keepInputOpen = true,
                              .environment = std::move(environment),
                              .signal = signals.interrupt,
                              .signalAfter = afterLineTwo});
}

TEST(DiagnosticLog, GetsOneLinePerInterruptedRunWhetherDisplayedOrNot) {
    const std::string log = scratchPath("log");
    // Runs add to the log, so a leftover file would break the exact two-line comparison below.
    std::remove(log.c_str());
    const ChildResult shown = interruptedRun({"QRV_DIAGNOSTIC_LOG_FILE=" + log});
    // Hiding the display empties standard error only; the log still gains its second line.
    const ChildResult hidden = interruptedRun({"QRV_DIAGNOSTIC_LOG_FILE=" + log, "QRV_DISABLE_DIAGNOSTIC_DISPLAY=1"});
    EXPECT_EQ(shown.err, interrupted);
    EXPECT_EQ(hidden.err, "");
    EXPECT_EQ(hidden.exitStatus, 0);
    EXPECT_EQ(testing_support::readFile(log), interrupted + interrupted);
}

TEST(DiagnosticFile, QRVT0AppendsTheDiagnosticsToItsFileInstead) {
    const std::string file = scratchPath("errors");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the child starts. Its survival proves appending.
    std::ofstream(file, std::ios::binary) << "earlier\n";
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

}  // namespace
