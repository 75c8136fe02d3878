/*
 * Runs one value through the segments of all ranks in turn, then gives the result to everyone. The
 * row sum and the checksum share runChain and differ in start value, MPI type and the step that
 * continues the value over a segment. Every rank of the communicator must call, as the closing
 * broadcast is collective.
 */
#include "mpi/exchange/grid_order_chain.h"

#include "kernel/relax_kernel.h"
#include "mpi/exchange/solution_checksum.h"

namespace {

constexpr int chainTag = 3;

template <class Value, class Continue>
Value runChain(const std::vector<ChainSegment>& chain, Value start, MPI_Datatype type, const Watchdog& watchdog,
               Continue continueWith) {
    const MPI_Comm comm = watchdog.comm;
    int rank = 0;
    int ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    Value value = start;
    for (const ChainSegment& s : chain) {
        MPI_Request request = MPI_REQUEST_NULL;
        // No message where the segment before was this rank's own: value already holds its result.
        // A negative rank means there is no neighbour on that side.
        if (s.from >= 0 && s.from != rank) {
            MPI_Irecv(&value, 1, type, s.from, chainTag, comm, &request);
            awaitWithin(request, watchdog, Awaited::chainFrom, s.from);
        }
        value = continueWith(value, s);
        if (s.to >= 0 && s.to != rank) {
            MPI_Isend(&value, 1, type, s.to, chainTag, comm, &request);
            // The send must finish here, as value is its buffer and the next segment may overwrite
            // it.
            awaitWithin(request, watchdog, Awaited::chainTakenBy, s.to);
        }
    }
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Ibcast(&value, 1, type, ranks - 1, comm, &request);
    awaitWithin(request, watchdog, Awaited::chainFrom, ranks - 1);
    return value;
}

}  // namespace

float chainedRowSum(const std::vector<ChainSegment>& chain, const double* squares, std::int32_t rowLength,
                    const Watchdog& watchdog) {
    return runChain(chain, 0.0f, MPI_FLOAT, watchdog, [&](float gosa, const ChainSegment& s) {
        // firstRow counts rows of squares here, interior ones alone, but chainedChecksum counts
        // boundary rows too, so each needs a chain of its own.
        return continueRowSums(gosa, squares + s.firstRow * rowLength, s.rows, rowLength);
    });
}

std::uint64_t chainedChecksum(const std::vector<ChainSegment>& chain, const GridBlock& block,
                              const Watchdog& watchdog) {
    return runChain(chain, checksumStart, MPI_UINT64_T, watchdog, [&](std::uint64_t state, const ChainSegment& s) {
        return continueChecksum(state, block, s.firstRow, s.rows);
    });
}
