// Every console event as Windows delivers it: the system's control routine
// started on a thread of its own. Wine's console sends control-C alone, so
// this is where control-BREAK, window-CLOSE, log-off and shut-down are met.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "console/runtime_env.h"
#include "support/child_process.h"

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

}  // namespace
