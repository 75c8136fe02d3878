// Rank 0's report through the one rank that can see a failed write to the
// user's standard output: a rank whose parent is the launcher the user
// started. Rank 0 on another host than the launcher writes only to its
// host's daemon, which passes the report on and drops what the launcher
// cannot write. Calls MPI.
#pragma once

#include <functional>
#include <string>

#include "mpi/collectives.h"
#include "mpi/exchange/watchdog.h"

// Every rank, before the sweeps: rank 0 where its parent is the launcher
// or no rank's is, else the lowest rank whose parent is.
int reportWriter(bool parentIsLauncher, const Ranks& r);

// Rank 0 and the writer, after the sweeps: rank 0 hands the report over,
// the writer writes it with `write` and says whether it could. On rank 0
// whether it was written; true elsewhere. Each wait is watched.
bool relayReport(const std::string& report, int writer, const Ranks& r, const Watchdog& w,
                 const std::function<bool(const std::string&)>& write);
