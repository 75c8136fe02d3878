// How a rank ends the whole job once it has decided to: MPI_Abort, which
// asks the launcher to stop every rank. An abort that cannot reach a peer
// (a link down, every packet dropped) may never return, so the rank first
// bounds its own life: a grace later it ends itself with the same status,
// whatever the abort got done. A rank cut off from the others waits on
// them through the watchdog, which fires there too and ends it the same way.
#pragma once

// Longer than the launcher takes to stop a job on a loaded machine (a second
// or two), short beside the watchdog's limit.
inline constexpr double endGraceSeconds = 5.0;

[[noreturn]] void endJob(int status);
