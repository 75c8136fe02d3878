// What the report warns of in where the threads ran: threads that shared
// one processor for the whole of the timed sweeps, and threads that other
// work pre-empted during them, each with its likely cause.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpi/outcome/run_context.h"
#include "mpi/outcome/run_report.h"

struct PlacementSetting {
    std::string procBind;  // OMP_PROC_BIND as rank 0 has it, empty where unset
    double timedSeconds;   // of all the timed repetitions together
};

// A thread counts as pre-empted by other work when, over the timed sweeps,
// it was switched out at least this many times, and this often a second.
// An idle machine switches a run's threads out a few times a second at
// most; a busy loop on one of its cores, hundreds of times
// (docs/report-format.md gives the runs measured).
inline constexpr std::int64_t preemptedSwitchesAtLeast = 20;
inline constexpr double preemptedSwitchesPerSecond = 50.0;

// The warnings, each a sentence without a line end; none for a run whose
// threads each had a processor to themselves. Hosts give the hardware
// threads and the load where their topology is known.
std::vector<std::string> placementWarnings(const std::vector<ThreadPlace>& placement,
                                           const std::vector<HostContext>& hosts, const PlacementSetting& setting);

// The warnings as one line for standard error, empty where there are none.
std::string placementWarningLine(const std::vector<std::string>& warnings);
