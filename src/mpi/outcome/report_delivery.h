// Where rank 0's report goes: standard output, or the files that --output
// and --json-output name, each written whole or not at all; and whether a
// failed write would show here at all when a launcher passes standard
// output on.
#pragma once

#include <string>

#include "mpi/outcome/run_report.h"
#include "mpi/setup/run_options.h"

// Whether this process's parent is the launcher that the user started,
// whose standard streams are the user's: under Open MPI's launcher, a rank
// on the launcher's own host, which the launcher serves as the host's
// daemon. False for a rank of a daemon on another host or under a batch
// system (whose streams may be the null device), for a single process and
// for launchers this cannot tell. Read before MPI_Init.
bool parentIsTheLauncher();

// How rank 0 writes to standard output: past the parent only where that is
// the launcher the user started, and how long the launcher may take to
// pass a report on to a file.
struct OutputRoute {
    bool pastParent = false;
    double waitSeconds = 0.0;
};

// The usage or the report on standard output; false, with the reason on
// standard error, when it could not be written whole.
bool writeToStandardOutput(const std::string& text, const OutputRoute& route);

// Rank 0 before the run: false, with the reason on standard error, when
// a file that --output or --json-output names could not be made.
bool reportFilesCanBeMade(const RunOptions& options);

// Whether the report goes to standard output: neither --output nor
// --json-output is given.
bool reportToStandardOutput(const RunOptions& options);

// The report standard output carries: the JSON one with --json.
std::string standardOutputReport(const RunOptions& options, const RunResult& result);

// Rank 0: the report where the options send it, the text, the JSON or
// both; false, with each reason on standard error, when one of them was
// not written whole.
bool deliverReport(const RunOptions& options, const RunResult& result, const OutputRoute& route);
