// The bound beside the sweeps' figure: the streaming pass over the rank's
// block, by its threads on their shares of the sweeps, every rank at once.
// Calls MPI.
#pragma once

#include <cstdint>

#include "mpi/decompose/block_storage.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/exchange/watchdog.h"
#include "mpi/sweep/streaming_passes.h"

// One warm pass, then timed passes as the rule says, each started behind a
// barrier of every rank and timed by MPI_Wtime as the sweeps are, the
// slowest rank's time counting. Each thread streams its rows of the
// sweeps (streamedRowsOf; blocked: of the blocked sweeps' block), so the
// pages it reads are mostly the ones it placed. Overwrites solution and
// nextSolution: only after the sweeps. The same on every rank.
PassTimes timeBoundPasses(const BlockStorage& storage, const RankShare& share, std::int32_t threads, bool blocked,
                          const PassRule& rule, const Watchdog& watchdog);
