// The built program faulted by signals that another process sends, which
// only POSIX systems can do.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "support/child_process.h"
#include "support/program_output.h"

namespace {

using testing_support::afterLineTwo;
using testing_support::ChildResult;
using testing_support::isReportUpToItsEnd;
using testing_support::isSevere;
using testing_support::runChild;

const std::string program = RELAXBENCH_PROGRAM;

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

// What the system itself writes when the program dies by a signal: nothing,
// but qemu's user-mode emulator announces the death of the program it runs.
std::string systemLineOnDeathBy(int signal) {
#if defined(RELAXBENCH_PROGRAM_UNDER_QEMU)
    return "qemu: uncaught target signal " + std::to_string(signal) + " (" + strsignal(signal) + ") - core dumped\n";
#else
    (void)signal;
    return "";
#endif
}

TEST(FaultSettings, IgnoredExceptionsLeaveTheProcessToDieByTheSignal) {
    const ChildResult r = runChild(program, {.keepInputOpen = true,
                                             .environment = {"QRV_IGNORE_EXCEPTIONS=true"},
                                             .signal = SIGSEGV,
                                             .signalAfter = afterLineTwo});
    EXPECT_EQ(r.err, systemLineOnDeathBy(SIGSEGV));
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.termSignal, SIGSEGV);
}

}  // namespace
