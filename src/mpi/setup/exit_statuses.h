// relaxbench-mpi's own exit statuses, each for one way a run can end
// without a trustworthy figure (docs/relaxbench-mpi.md lists them).
#pragma once

inline constexpr int refusedStatus = 2;         // a bad option, or a run that cannot be done
inline constexpr int failedVerdictStatus = 3;   // result: FAIL
inline constexpr int unwrittenReportStatus = 4; // the report could not be written
inline constexpr int timedOutStatus = 5;        // a rank waited past --timeout for another
// An interruption ends with 128 + the signal's number, as a shell reports it.
