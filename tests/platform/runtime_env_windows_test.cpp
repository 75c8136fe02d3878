// The run's environment as only Windows shows it: every console event as
// the console delivers it, the system's control routine started on a thread
// of its own (wine's console sends control-C alone, so this is where
// control-BREAK, window-CLOSE, log-off and shut-down are met), and every
// exception code as the filter sees it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "relaxbench/bench/driver.h"
#include "relaxbench/console/report_line.h"
#include "relaxbench/console/runtime_env.h"
#include "platform/platform.h"
#include "platform/platform_windows_console.h"
#include "support/child_process.h"
#include "support/host.h"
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

// Delivers the event on a thread of its own, as the console does.
HANDLE deliverControlEvent(DWORD type) {
    return CreateThread(nullptr, 0, controlRoutine(), reinterpret_cast<void*>(DWORD_PTR(type)), 0, nullptr);
}

TEST_P(ConsoleControl, ReachesTheHandlerOnItsOwnThread) {
    const DeliveredEvent& c = GetParam();
    if (controlRoutine() == nullptr) GTEST_SKIP() << "this system's control routine cannot be reached";
    const ChildResult r = testing_support::runForked([&] {
        initialiseRuntime();
        WaitForSingleObject(deliverControlEvent(c.type), INFINITE);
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

struct EndedRead {
    std::string name;
    long outcome;    // 0: the read brought nothing; -1: it failed
    DWORD type;      // the event that ended it, or noEvent
    std::string err;
    int status;
};

void PrintTo(const EndedRead& c, std::ostream* os) { *os << c.name; }

class ConsoleRead : public ::testing::TestWithParam<EndedRead> {};

constexpr DWORD noEvent = ~DWORD(0);  // CTRL_C_EVENT is 0

// A real console ends a pending read when control-C or control-BREAK is
// pressed (0 bytes) or its window closes (a failure), and only then starts
// the event's thread; wine's console ends no read, so the read's outcome is
// handed to the platform here as a console read would hand it on.
TEST_P(ConsoleRead, EndedByAnEventLetsTheEventEndTheRun) {
    const EndedRead& c = GetParam();
    if (c.type != noEvent && controlRoutine() == nullptr) GTEST_SKIP() << "this system's control routine cannot be reached";
    const ChildResult r = testing_support::runForked([&] {
        initialiseRuntime();
        if (c.type != noEvent) {
            CreateThread(
                nullptr, 0,
                [](void* type) -> DWORD {
                    Sleep(50);  // the event's thread starts after the read has returned
                    WaitForSingleObject(deliverControlEvent(DWORD(DWORD_PTR(type))), INFINITE);
                    return 0;
                },
                reinterpret_cast<void*>(DWORD_PTR(c.type)), 0, nullptr);
        }
        return platform::settleConsoleRead(c.outcome) == c.outcome ? returned : returned + 1;
    });
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitStatus, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConsoleRead,
    ::testing::Values(EndedRead{"ControlC", 0, CTRL_C_EVENT, aborting + "control-C event\r\n", 0},
                      EndedRead{"ControlBreak", 0, CTRL_BREAK_EVENT, aborting + "control-BREAK event\r\n", 1},
                      EndedRead{"WindowClose", -1, CTRL_CLOSE_EVENT, aborting + "window-CLOSE event\r\n", 2},
                      // Without an event, the end of input and a failure are what they are.
                      EndedRead{"EndOfInput", 0, noEvent, "", returned},
                      EndedRead{"Failure", -1, noEvent, "", returned}),
    [](const auto& info) { return info.param.name; });

// The first end of the run is the only one: an event that comes while a
// severe condition is being reported waits, and so does a second event.
TEST(OneEnd, AnEventWaitsWhileAnotherEndIsUnderWay) {
    if (controlRoutine() == nullptr) GTEST_SKIP() << "this system's control routine cannot be reached";
    const ChildResult r = testing_support::runForked([] {
        initialiseRuntime();
        platform::holdOffInterruptions();
        const HANDLE interrupt = deliverControlEvent(CTRL_C_EVENT);
        const HANDLE close = deliverControlEvent(CTRL_CLOSE_EVENT);
        // Long enough for either to have ended the run, were it let on.
        const HANDLE both[] = {interrupt, close};
        if (WaitForMultipleObjects(2, both, FALSE, 300) != WAIT_TIMEOUT) return returned;
        issueDiagnostic(0xC00000C9, {});
        return returned;
    });
    EXPECT_TRUE(testing_support::isSevere(r.err, "zelrun: severe (201): Intel Pentium fdiv flaw detected, please update "
                                                 "the processor\r\n"))
        << r.err;
    EXPECT_EQ(DWORD(r.exitStatus), 0xC00000C9u);
}

// What the computing thread goes on to do while an end is under way on
// another thread.
struct NextStep {
    std::string name;
    void (*step)();
};

void PrintTo(const NextStep& c, std::ostream* os) { *os << c.name; }

class EndUnderWay : public ::testing::TestWithParam<NextStep> {};

constexpr int heldUp = 79;  // the computing thread came to wait for the end

// Once the console-event thread has begun its end, the computing thread
// writes nothing more and starts no command: it waits, and the end's line
// is the last thing the run writes, also when a command that the same
// event ended lets the pause go on to its prompt. The end is begun by a
// thread of the test's own and held there, since which thread gets there
// first is not for a test to choose when the console sends the event.
// That the computing thread waits shows by a call queued to it: it runs
// only in an alertable wait, which is where a thread waits for an end.
TEST_P(EndUnderWay, HoldsTheComputingThreadBeforeItsNextStep) {
    const NextStep& c = GetParam();
    const ChildResult r = testing_support::runForked([&] {
        initialiseRuntime();
        struct Handles {
            HANDLE computing;
            HANDLE endBegun;
        } handles{nullptr, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handles.computing, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        CreateThread(
            nullptr, 0,
            [](void* given) -> DWORD {
                const Handles& h = *static_cast<const Handles*>(given);
                platform::holdOffInterruptions();
                QueueUserAPC([](ULONG_PTR) { ExitProcess(heldUp); }, h.computing, 0);
                SetEvent(h.endBegun);
                Sleep(INFINITE);
                return 0;
            },
            &handles, 0, nullptr);
        WaitForSingleObject(handles.endBegun, INFINITE);
        c.step();
        return returned;
    });
    EXPECT_EQ(r.exitStatus, heldUp) << "77: it went on";
    EXPECT_EQ(r.err, "");
}

void writeAReportLine() {
    ReportLine line = beginReportLine();
    addText(line, "line", 4);
    emit(line);
}

void runACommand() {
    const char reply[] = "rem\r\n";
    platform::runCommand(reply, sizeof reply - 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, EndUnderWay,
                         ::testing::Values(NextStep{"ThePausePrompt", closingPause},
                                           NextStep{"AReportLine", writeAReportLine},
                                           NextStep{"ACommand", runACommand}),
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

// The faults that the outermost frame of mingw-w64's run-time would resume.
struct ResumableFault {
    std::string name;
    DWORD code;
    std::string line;
    int (*raise)();
};

void PrintTo(const ResumableFault& c, std::ostream* os) { *os << c.name; }

class ResumableFaults : public ::testing::TestWithParam<ResumableFault> {};

// Each ends the run with its code, reported or, with QRV_IGNORE_EXCEPTIONS,
// left to the system: never resumed, which would run the fault again (or,
// for a raised one, return to the code that raised it).
TEST_P(ResumableFaults, EndTheRunWithTheirOwnCodeWhetherReportedOrNot) {
    const ResumableFault& c = GetParam();
    const auto body = [&] {
        initialiseRuntime();
        return c.raise();
    };
    const ChildResult reported = testing_support::runForked(body);
    EXPECT_TRUE(testing_support::isSevere(reported.err, "zelrun: severe (" + c.line + "\r\n")) << reported.err;
    EXPECT_EQ(DWORD(reported.exitStatus), 0xC0000000u | std::stoul(c.line));

    const ChildResult ignored = testing_support::runForked(body, {"QRV_IGNORE_EXCEPTIONS=1"});
    EXPECT_EQ(ignored.err, "");
    EXPECT_EQ(DWORD(ignored.exitStatus), c.code);
}

template <DWORD code>
int raiseCode() {
    RaiseException(code, 0, 0, nullptr);
    return returned;
}

[[gnu::noinline]] int recurseForever(int depth) {
    volatile char frame[4096];
    frame[0] = char(depth);
    return recurseForever(depth + 1) + frame[0];
}

int overflowTheStack() { return recurseForever(0); }

// Wine raises INT_MIN / -1 as a division by zero; Windows as an overflow.
bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

int divideTheLeastIntegerByMinusOne() {
    volatile int least = INT_MIN;
    volatile int minusOne = -1;
    return least / minusOne;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ResumableFaults,
    ::testing::Values(
        ResumableFault{"IntegerOverflow", EXCEPTION_INT_OVERFLOW, "165): Program Exception - integer overflow",
                       raiseCode<EXCEPTION_INT_OVERFLOW>},
        ResumableFault{"Misalignment", EXCEPTION_DATATYPE_MISALIGNMENT,
                       "158): Program Exception - datatype misalignment", raiseCode<EXCEPTION_DATATYPE_MISALIGNMENT>},
        ResumableFault{"ArrayBounds", EXCEPTION_ARRAY_BOUNDS_EXCEEDED,
                       "161): Program Exception - array bounds exceeded", raiseCode<EXCEPTION_ARRAY_BOUNDS_EXCEEDED>},
        ResumableFault{"StackOverflow", EXCEPTION_STACK_OVERFLOW, "170): Program Exception - stack overflow",
                       overflowTheStack},
        underWine() ? ResumableFault{"LeastIntegerByMinusOne", EXCEPTION_INT_DIVIDE_BY_ZERO,
                                     "164): Program Exception - integer divide by zero",
                                     divideTheLeastIntegerByMinusOne}
                    : ResumableFault{"LeastIntegerByMinusOne", EXCEPTION_INT_OVERFLOW,
                                     "165): Program Exception - integer overflow", divideTheLeastIntegerByMinusOne}),
    [](const auto& info) { return info.param.name; });

// A walk asked to start at a return address on the stack begins with the
// frame that returns there, leaving out the frames within it.
[[gnu::noinline]] std::size_t walkFromReturnAddress(platform::StackFrame* frames, std::uintptr_t& start) {
    start = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::size_t count = platform::walkStack(start, frames, 20);
    asm volatile("");  // no tail call: this frame stays on the stack
    return count;
}

[[gnu::noinline]] std::size_t walkFromCaller(platform::StackFrame* frames, std::uintptr_t& start,
                                             std::uintptr_t& callerReturn) {
    callerReturn = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::size_t count = walkFromReturnAddress(frames, start);
    asm volatile("");
    return count;
}

[[gnu::noinline]] std::size_t walkFromNowhere(platform::StackFrame* frames) {
    const std::size_t count = platform::walkStack(1, frames, 20);
    asm volatile("");
    return count;
}

TEST(StackWalk, StartsAtTheFrameOfAReturnAddress) {
    platform::StackFrame frames[20];
    std::uintptr_t start = 0;
    std::uintptr_t callerReturn = 0;
    const std::size_t count = walkFromCaller(frames, start, callerReturn);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(frames[0].moduleOffset, testing_support::moduleOffsetOf(reinterpret_cast<const void*>(start)));
    EXPECT_EQ(frames[1].moduleOffset, testing_support::moduleOffsetOf(reinterpret_cast<const void*>(callerReturn)));
    EXPECT_STREQ(frames[0].moduleName, frames[1].moduleName);

    // An address that no frame returns to starts the walk at the caller.
    ASSERT_GE(walkFromNowhere(frames), 1u);
    const std::uintptr_t caller = testing_support::moduleOffsetOf(reinterpret_cast<const void*>(walkFromNowhere));
    EXPECT_GT(frames[0].moduleOffset, caller);
    EXPECT_LT(frames[0].moduleOffset, caller + 256);
}

}  // namespace
