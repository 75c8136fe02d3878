// The bound on a process's end: once armed, the process ends with the
// status however its own threads are held up, all signals blocked too
// (as a launcher's abort that never returns may leave them).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/child_process.h"

namespace {

TEST(ExitProcessWithin, EndsAProcessThatWouldWaitForEverWithTheStatus) {
    for (const bool blocked : {false, true}) {
        const testing_support::ChildResult r = testing_support::runForked([blocked] {
            if (blocked) {
                sigset_t all;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, nullptr);
            }
            if (!platform::exitProcessWithin(0.2, 42)) return 1;
            for (;;) pause();
        });
        EXPECT_TRUE(r.exited) << "signals blocked: " << blocked << ", ended by signal " << r.termSignal;
        EXPECT_EQ(r.exitStatus, 42) << "signals blocked: " << blocked;
    }
}

}  // namespace
