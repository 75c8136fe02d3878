// The rows of solution that neighbouring ranks swap after each copy pass,
// as their shares list them. Only the master thread calls MPI
// (MPI_THREAD_FUNNELED): it posts every receive first, packs and sends,
// and completes each receive when some thread's update pass is about to
// read a plane it fills. A thread other than the master waits for the
// master to mark the message arrived.
#pragma once

#include <mpi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "mpi/exchange/halo_messages.h"
#include "kernel/grid_block.h"
#include "mpi/decompose/rank_share.h"
#include "mpi/exchange/watchdog.h"

struct HaloMessage {
    int peer;
    int tag;
    FloatRuns runs;
    PlaneSpan planes;
    std::vector<float> staging;  // several runs: packed or unpacked here
};

struct HaloExchange {
    MPI_Comm comm;
    std::vector<HaloMessage> receives;
    std::vector<HaloMessage> sends;
    std::vector<MPI_Request> receiveRequests;
    std::vector<MPI_Request> sendRequests;
    // Per receive, the sweep whose rows it holds: the master stores it once
    // they are in place, the other threads read it.
    std::unique_ptr<std::atomic<std::int32_t>[]> arrivedFor;
    const Watchdog* watchdog;  // for every wait of the master thread
    double waitedSeconds;      // by the master thread, for rows not yet there
};

// The messages of the share's halo in the block. The rows start out right
// for sweep 1: every rank initialised its halo.
void prepareHaloExchange(HaloExchange& exchange, const GridBlock& block, const RankShare& share,
                         const Watchdog& watchdog);

// Master thread, right after the copy pass of the sweep before `sweep`.
void startHaloExchange(HaloExchange& exchange);

// One per thread, as the update pass's hook context.
struct HaloReader {
    HaloExchange* exchange;
    bool master;
    std::int32_t sweep;  // the sweep the thread's pass belongs to
    double waited = 0.0;  // another thread's, for the master to put rows in place
};

// The update pass's hook: waits until every message that fills plane k is
// in place for the reader's sweep; on the master thread it also keeps the
// other transfers moving.
void awaitHaloPlane(void* reader, std::int32_t k);

// Master thread, after its own update pass and before the others may copy:
// every receive in place (another thread may still need one) and every send
// done, as the copy pass overwrites the rows being sent.
void completeHaloExchange(HaloExchange& exchange, std::int32_t sweep);
