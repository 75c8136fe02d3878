/*
 * The least count overrides the time budget, and the most count caps even very quick passes.
 */
#include "mpi/sweep/streaming_passes.h"

PassRule boundPassRule(double timedSweepsSeconds) { return {3, 10, timedSweepsSeconds / 50.0}; }

bool wantsAnotherPass(const PassRule& rule, std::int32_t done, double seconds) {
    return done < rule.least || (done < rule.most && seconds < rule.budgetSeconds);
}
