#include "halo_exchange.h"

namespace {

constexpr int upwardsTag = 1;  // from a rank to the one above it
constexpr int downwardsTag = 2;

// The rows from first to last, all i, with whatever lies between them.
HaloExchange::Span span(const GridBlock& b, RowPlace first, RowPlace last) {
    const std::ptrdiff_t start = blockOffset(b, 1, first.j, first.k);
    return {b.solution + start, int(blockOffset(b, b.imax, last.j, last.k) - start + 1)};
}

}  // namespace

HaloExchange haloExchangeFor(const GridBlock& block, RowRange rows, MPI_Comm comm, int rank, int ranks) {
    const RowPlace first = placeOfRow(block, rows.first);
    const RowPlace last = placeOfRow(block, rows.first + rows.count - 1);
    const std::int32_t lastInner = block.jmax - 1;
    const bool startsPlane = first.j == 2;
    const bool endsPlane = last.j == lastInner;
    HaloExchange e{block, comm, MPI_PROC_NULL, MPI_PROC_NULL, {}, {}, {}, {}, {MPI_REQUEST_NULL, MPI_REQUEST_NULL},
                   {MPI_REQUEST_NULL, MPI_REQUEST_NULL}};
    // What the first row reaches back to comes from below; what the rank
    // below reaches forward to, from the row after its last, goes there.
    if (rank > 0) {
        e.below = rank - 1;
        e.fromBelow = startsPlane ? span(block, {2, first.k - 1}, {lastInner, first.k - 1})
                                  : span(block, {first.j - 1, first.k - 1}, {first.j - 1, first.k});
        e.toBelow = startsPlane ? span(block, first, {lastInner, first.k})
                                : span(block, first, {first.j, first.k + 1});
    }
    // Above, the same seen from the other side.
    if (rank + 1 < ranks) {
        e.above = rank + 1;
        e.fromAbove = endsPlane ? span(block, {2, last.k + 1}, {lastInner, last.k + 1})
                                : span(block, {last.j + 1, last.k}, {last.j + 1, last.k + 1});
        e.toAbove = endsPlane ? span(block, {2, last.k}, last) : span(block, {last.j, last.k - 1}, last);
    }
    return e;
}

void startHaloExchange(HaloExchange& e) {
    MPI_Irecv(e.fromBelow.start, e.fromBelow.length, MPI_FLOAT, e.below, upwardsTag, e.comm, &e.receives[0]);
    MPI_Irecv(e.fromAbove.start, e.fromAbove.length, MPI_FLOAT, e.above, downwardsTag, e.comm, &e.receives[1]);
    MPI_Isend(e.toBelow.start, e.toBelow.length, MPI_FLOAT, e.below, downwardsTag, e.comm, &e.sends[0]);
    MPI_Isend(e.toAbove.start, e.toAbove.length, MPI_FLOAT, e.above, upwardsTag, e.comm, &e.sends[1]);
}

void awaitHaloPlane(void* context, std::int32_t k) {
    HaloExchange& e = *static_cast<HaloExchange*>(context);
    if (k == 1) MPI_Wait(&e.receives[0], MPI_STATUS_IGNORE);
    if (k == e.block.kmax - 1) MPI_Wait(&e.receives[1], MPI_STATUS_IGNORE);
    int done = 0;
    MPI_Testall(2, e.receives, &done, MPI_STATUSES_IGNORE);
    MPI_Testall(2, e.sends, &done, MPI_STATUSES_IGNORE);
}

void finishHaloSends(HaloExchange& e) { MPI_Waitall(2, e.sends, MPI_STATUSES_IGNORE); }
