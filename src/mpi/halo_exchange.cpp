#include "halo_exchange.h"

namespace {

constexpr int fromBelowTag = 1;  // travels upwards, into the receiver's plane 1
constexpr int fromAboveTag = 2;

float* plane(const GridBlock& b, std::int32_t k) { return b.solution + b.planeStride * (k - 1); }

}  // namespace

HaloExchange haloExchangeFor(const GridBlock& block, MPI_Comm comm, int rank, int ranks) {
    HaloExchange e{block, comm, rank > 0 ? rank - 1 : MPI_PROC_NULL, rank + 1 < ranks ? rank + 1 : MPI_PROC_NULL,
                   int(block.rowStride * (block.jmax - 1) + block.imax), {}, {}};
    for (MPI_Request& r : e.receives) r = MPI_REQUEST_NULL;
    for (MPI_Request& r : e.sends) r = MPI_REQUEST_NULL;
    return e;
}

void startHaloExchange(HaloExchange& e) {
    const GridBlock& b = e.block;
    MPI_Irecv(plane(b, 1), e.planeLength, MPI_FLOAT, e.below, fromBelowTag, e.comm, &e.receives[0]);
    MPI_Irecv(plane(b, b.kmax), e.planeLength, MPI_FLOAT, e.above, fromAboveTag, e.comm, &e.receives[1]);
    MPI_Isend(plane(b, 2), e.planeLength, MPI_FLOAT, e.below, fromAboveTag, e.comm, &e.sends[0]);
    MPI_Isend(plane(b, b.kmax - 1), e.planeLength, MPI_FLOAT, e.above, fromBelowTag, e.comm, &e.sends[1]);
}

void awaitHaloPlane(void* context, std::int32_t k) {
    HaloExchange& e = *static_cast<HaloExchange*>(context);
    if (k == 1) {
        MPI_Wait(&e.receives[0], MPI_STATUS_IGNORE);
    } else if (k == e.block.kmax) {
        MPI_Wait(&e.receives[1], MPI_STATUS_IGNORE);
    } else {
        int done = 0;
        MPI_Testall(2, e.receives, &done, MPI_STATUSES_IGNORE);
        MPI_Testall(2, e.sends, &done, MPI_STATUSES_IGNORE);
    }
}

void finishHaloSends(HaloExchange& e) { MPI_Waitall(2, e.sends, MPI_STATUSES_IGNORE); }
