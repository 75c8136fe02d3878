// The run's environment as only Windows shows it: every console event as
// the console delivers it, the system's control routine started on a thread
// of its own (wine's console sends control-C alone, so this is where
// control-BREAK, window-CLOSE, log-off and shut-down are met), and every
// exception code as the filter sees it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "console/runtime_env.h"
#include "support/child_process.h"
#include "support/program_output.h"

namespace {

using testing_support::ChildResult;

struct DeliveredEvent {
    std::string name;
    DWORD type;
    std::string err;
    int status;  // -1: the system's default handling ends the process
};

void PrintTo(const DeliveredEvent& c, std::ostream* os) { *os << c.name; }

class ConsoleControl : public ::testing::TestWithParam<DeliveredEvent> {};

constexpr int returned = 77;  // the event came back without ending the run

// The routine that the console starts in a process for each event.
LPTHREAD_START_ROUTINE controlRoutine() {
    return reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
}

TEST_P(ConsoleControl, ReachesTheHandlerOnItsOwnThread) {
    const DeliveredEvent& c = GetParam();
    if (controlRoutine() == nullptr) GTEST_SKIP() << "this system's control routine cannot be reached";
    const ChildResult r = testing_support::runForked([&] {
        initialiseRuntime();
        const HANDLE thread = CreateThread(nullptr, 0, controlRoutine(), reinterpret_cast<void*>(DWORD_PTR(c.type)), 0,
                                           nullptr);
        WaitForSingleObject(thread, INFINITE);
        return returned;
    });
    EXPECT_EQ(r.err, c.err);
    if (c.status >= 0)
        EXPECT_EQ(r.exitStatus, c.status);
    else
        EXPECT_NE(r.exitStatus, returned);
}

const std::string aborting = "zelrun: error (200): program aborting due to ";
INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleControl,
    ::testing::Values(DeliveredEvent{"ControlC", CTRL_C_EVENT, aborting + "control-C event\r\n", 0},
                      DeliveredEvent{"ControlBreak", CTRL_BREAK_EVENT, aborting + "control-BREAK event\r\n", 1},
                      DeliveredEvent{"WindowClose", CTRL_CLOSE_EVENT, aborting + "window-CLOSE event\r\n", 2},
                      DeliveredEvent{"LogOff", CTRL_LOGOFF_EVENT, "", -1},
                      DeliveredEvent{"ShutDown", CTRL_SHUTDOWN_EVENT, "", -1}),
    [](const auto& info) { return info.param.name; });

struct RaisedException {
    std::string name;
    DWORD code;
    std::string line;
};

void PrintTo(const RaisedException& c, std::ostream* os) { *os << c.name; }

class Exception : public ::testing::TestWithParam<RaisedException> {};

TEST_P(Exception, EndsTheRunWithItsSevereDiagnostic) {
    const RaisedException& c = GetParam();
    const ChildResult r = testing_support::runForked([&] {
        initialiseRuntime();
        RaiseException(c.code, 0, 0, nullptr);
        return returned;
    });
    EXPECT_TRUE(testing_support::isSevere(r.err, "zelrun: severe (" + c.line + "\r\n")) << r.err;
    const std::uint32_t number = std::stoul(c.line);
    EXPECT_EQ(DWORD(r.exitStatus), 0xC0000000u | (number == 172 ? 0xACu : number));
}

// Any other code is shown by its low 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Codes, Exception,
    ::testing::Values(
        RaisedException{"AccessViolation", EXCEPTION_ACCESS_VIOLATION, "157): Program Exception - access violation"},
        RaisedException{"Misalignment", EXCEPTION_DATATYPE_MISALIGNMENT,
                        "158): Program Exception - datatype misalignment"},
        RaisedException{"Breakpoint", EXCEPTION_BREAKPOINT, "159): Program Exception - breakpoint"},
        RaisedException{"SingleStep", EXCEPTION_SINGLE_STEP, "160): Program Exception - single step"},
        RaisedException{"ArrayBounds", EXCEPTION_ARRAY_BOUNDS_EXCEEDED,
                        "161): Program Exception - array bounds exceeded"},
        RaisedException{"IntegerDivide", EXCEPTION_INT_DIVIDE_BY_ZERO,
                        "164): Program Exception - integer divide by zero"},
        RaisedException{"IntegerOverflow", EXCEPTION_INT_OVERFLOW, "165): Program Exception - integer overflow"},
        RaisedException{"Privileged", EXCEPTION_PRIV_INSTRUCTION, "166): Program Exception - privileged instruction"},
        RaisedException{"InPage", EXCEPTION_IN_PAGE_ERROR, "167): Program Exception - in page error"},
        RaisedException{"Illegal", EXCEPTION_ILLEGAL_INSTRUCTION, "168): Program Exception - illegal instruction"},
        RaisedException{"Noncontinuable", EXCEPTION_NONCONTINUABLE_EXCEPTION,
                        "169): Program Exception - noncontinuable exception"},
        RaisedException{"StackOverflow", EXCEPTION_STACK_OVERFLOW, "170): Program Exception - stack overflow"},
        RaisedException{"InvalidDisposition", EXCEPTION_INVALID_DISPOSITION,
                        "171): Program Exception - invalid disposition"},
        RaisedException{"FloatingDivide", EXCEPTION_FLT_DIVIDE_BY_ZERO,
                        "172): Program Exception - exception code = 0x8e (142)"},
        RaisedException{"Private", 0xE0ABCDEF, "172): Program Exception - exception code = 0xcdef (52719)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
