/*
 * Arms the timed exit first, then aborts the job, and exits by itself should the abort return.
 */
#include "mpi/exchange/job_end.h"

#include <mpi.h>

#include <cstdint>

#include "platform/platform.h"

void endJob(int status) {
    platform::exitProcessWithin(endGraceSeconds, std::uint32_t(status));
    MPI_Abort(MPI_COMM_WORLD, status);
    platform::exitProcess(std::uint32_t(status));
}
