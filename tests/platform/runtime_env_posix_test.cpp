// The run's environment where only POSIX systems can spoil it: a broken
// error pipe, and alignment checking switched on in the processor.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "relaxbench/console/runtime_env.h"
#include "support/child_process.h"
#include "support/host.h"

namespace {

using testing_support::ChildResult;
using testing_support::runForked;
using testing_support::statusSeenByParent;

constexpr int returned = 77;  // the body came back to its caller

// A write to a pipe without a reader must not end the process by SIGPIPE
// before the run's own end, whatever the process started with.
TEST(ErrorStream, ABrokenPipeChangesNoStatus) {
    const ChildResult r = runForked([] {
        signal(SIGPIPE, SIG_DFL);
        initialiseRuntime();
        int fds[2];
        if (pipe(fds) != 0) return 1;
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        checkDividerWith(1.0, 49.0);
        return returned;
    });
    EXPECT_TRUE(r.exited) << "ended by signal " << r.termSignal;
    EXPECT_EQ(r.exitStatus, statusSeenByParent(0xC00000C9));
}

#if defined(__x86_64__)
// With the alignment-check flag set, a misaligned access faults; so would
// any misaligned access in the handler, unless it clears the flag first.
TEST(ProcessorFault, MisalignedAccessUnderAlignmentCheckIsReported) {
    const ChildResult r = runForked(
        [] {
            initialiseRuntime();
            alignas(8) char bytes[16] = {};
            asm volatile(
                "pushfq\n\torq $0x40000, (%%rsp)\n\tpopfq\n\t"
                "movl $1, (%0)"
                :
                : "r"(bytes + 1)
                : "memory", "cc");
            return returned;
        },
        {"QRV_DISABLE_STACK_TRACE=1"});
    EXPECT_TRUE(r.exited) << "ended by signal " << r.termSignal;
    EXPECT_EQ(r.err, "zelrun: severe (158): Program Exception - datatype misalignment\r\n");
    EXPECT_EQ(r.exitStatus, statusSeenByParent(0xC000009E));
}
#endif

}  // namespace
