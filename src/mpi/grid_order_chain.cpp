/*
 * Carries a running float sum or checksum through the ranks' row segments, one after another,
 * because neither can be combined from separate partial results bit for bit. Every rank of the
 * communicator must call, since the closing broadcast is collective.
 */
#include "grid_order_chain.h"

#include "kernel/relax_kernel.h"
#include "solution_checksum.h"

namespace {

constexpr int chainTag = 3;

template <class Value, class Continue>
Value runChain(const std::vector<ChainSegment>& chain, Value start, MPI_Datatype type, MPI_Comm comm,
               Continue continueWith) {
    int rank = 0;
    int ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    Value value = start;
    for (const ChainSegment& s : chain) {
        // With from negative or this rank itself, value goes on from start or from this rank's
        // previous segment.
        if (s.from >= 0 && s.from != rank) MPI_Recv(&value, 1, type, s.from, chainTag, comm, MPI_STATUS_IGNORE);
        value = continueWith(value, s);
        if (s.to >= 0 && s.to != rank) MPI_Send(&value, 1, type, s.to, chainTag, comm);
    }
    // The last rank must hold the chain's final segment, as its value replaces that of the others.
    MPI_Bcast(&value, 1, type, ranks - 1, comm);
    return value;
}

}  // namespace

float chainedRowSum(const std::vector<ChainSegment>& chain, const double* squares, std::int32_t rowLength,
                    MPI_Comm comm) {
    return runChain(chain, 0.0f, MPI_FLOAT, comm, [&](float gosa, const ChainSegment& s) {
        return continueRowSums(gosa, squares + s.firstRow * rowLength, s.rows, rowLength);
    });
}

std::uint64_t chainedChecksum(const std::vector<ChainSegment>& chain, const GridBlock& block, MPI_Comm comm) {
    return runChain(chain, checksumStart, MPI_UINT64_T, comm, [&](std::uint64_t state, const ChainSegment& s) {
        return continueChecksum(state, block, s.firstRow, s.rows);
    });
}
