#!/usr/bin/env bash
# A model of relaxbench-mpi's strong scaling: per rank and sweep, the rows
# it updates and the planes it converts (compute, at one core's rate or at
# its share of the node's memory bandwidth, whichever is slower), the halo
# messages and their bytes (communication, not overlapped), for the 1d and
# the 2d decomposition of one grid, with the network's latency and
# bandwidth as inputs. Prints the
# predicted efficiency (one rank's time over P times the time of each of
# P ranks) for 1 to 10,000 ranks, the cost of the last sweep's
# ordered row sum, and draws the efficiencies (matplotlib, bench/scaling_plot.py)
# as a PNG.
#
#   bench/scaling_model.sh [GRID [OUT_DIR]]   (default 512x256x256, build/scaling)
#
# Inputs (environment), defaults measured for 512x256x256 on the 15-core
# machine of docs/measurements/ on 2026-12-23:
#   CORE_MFLOPS   one rank's sweep rate alone on a node (5500)
#   NODE_STREAM   the streaming pass of all of a node's cores at once,
#                 MFLOPS-equivalent (45000): relaxbench_mpi_streaming's
#                 gb_per_s x 1000 x 34 / 64 (flops and bytes a point)
#   NODE_RANKS    ranks on a node (15)
#   LATENCY_US    one message's latency, a hop of the row sum (2)
#   BANDWIDTH_GBS one message stream's bandwidth (2.3)
#   CONVERT_COST  converting a row of solution to double, in updates of a
#                 row (0.12)
#   ADD_NS        one double addition of the serial row sum (1.05)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
grid="${1:-512x256x256}"
out="${2:-$root/build/scaling}"
mkdir -p "$out"
IFS=x read -r imax jmax kmax <<<"$grid"
data="$out/model-$grid.dat"

awk -v I="$imax" -v J="$jmax" -v K="$kmax" -v mflops="${CORE_MFLOPS:-5500}" -v nodeStream="${NODE_STREAM:-45000}" -v nodeRanks="${NODE_RANKS:-15}" -v lat="${LATENCY_US:-2}" \
    -v bw="${BANDWIDTH_GBS:-2.3}" -v conv="${CONVERT_COST:-0.12}" -v addns="${ADD_NS:-1.05}" '
function ceil(x) { return x == int(x) ? x : int(x) + 1 }
function min(a, b) { return a < b ? a : b }
# Seconds to update rows rows of I - 2 points and convert converted rows on
# one of P ranks: at the rate of one rank alone, or at its share of the
# streaming pass of a node, whichever is slower: the sweep moves the bytes
# the streaming pass moves.
function compute(rows, converted, P,    onNode, rate) {
    onNode = min(P, nodeRanks)
    rate = min(mflops, nodeStream / onNode)
    return (rows + conv * converted) * (I - 2) * 34 / (rate * 1e6)
}
function message(bytes) { return lat * 1e-6 + bytes / (bw * 1e9) }
# 1d: slabs of ceil(rows / P) rows, converting the planes they touch and
# one on each side; two messages of about one plane out and two in.
function slabs(P,    rows, planes, t, c) {
    rows = ceil((J - 2) * (K - 2) / P)
    if (P > 1 && rows < J - 1) return -1
    planes = ceil(rows / (J - 2)) + 3
    t = compute(rows, planes * J, P)
    if (P > 1) t += 4 * message((J - 1) * I * 4)
    return t
}
# 2d: the split with the smallest largest box, converting its rows and
# their halo; faces in j and k, four edges of one row.
function boxes(P,    pj, pk, best, jc, kc, size, t, bestT) {
    best = -1
    for (pj = 1; pj <= P; ++pj) {
        if (P % pj) continue
        pk = P / pj
        if (pj > J - 2 || pk > K - 2) continue
        jc = ceil((J - 2) / pj); kc = ceil((K - 2) / pk)
        size = (jc + 2) * (kc + 2)
        if (best < 0 || size < best) { best = size; bestJ = pj; bestK = pk; bJc = jc; bKc = kc }
    }
    if (best < 0) return -1
    t = compute(bJc * bKc, (bJc + 2) * (bKc + 2), P)
    if (bestJ > 1) t += 2 * 2 * message(bKc * I * 4)
    if (bestK > 1) t += 2 * 2 * message(bJc * I * 4)
    if (bestJ > 1 && bestK > 1) t += 4 * 2 * message(I * 4)
    return t
}
# The last sweep'"'"'s ordered sum: every point added in turn, and one hop
# per rank (1d, and 2d with one rank in j) or per plane and rank of a k
# band (2d).
function rowSum(hops) { return (I - 2) * (J - 2) * (K - 2) * addns * 1e-9 + hops * lat * 1e-6 }
BEGIN {
    one = slabs(1)
    printf "# %dx%dx%d: %.0f MFLOPS a rank alone, streaming %.0f a node of %d ranks, latency %.1f us, bandwidth %.1f GB/s, conversion %.2f of an update\n", I, J, K, mflops, nodeStream, nodeRanks, lat, bw, conv
    printf "# ranks  eff_1d  eff_2d  split_2d  rowsum_1d_ms  rowsum_2d_ms\n"
    n = split("1 2 4 8 15 16 32 64 100 128 256 500 1000 2000 4096 5000 10000", counts, " ")
    for (c = 1; c <= n; ++c) {
        P = counts[c]
        s = slabs(P); b = boxes(P)
        e1 = s < 0 ? "-" : sprintf("%.3f", one / P / s)
        e2 = b < 0 ? "-" : sprintf("%.3f", one / P / b)
        r1 = s < 0 ? "-" : sprintf("%.2f", rowSum(P - 1) * 1e3)
        r2 = b < 0 ? "-" : sprintf("%.2f", rowSum(bestJ > 1 ? (K - 2) * bestJ : P - 1) * 1e3)
        printf "%7d  %6s  %6s  %8s  %12s  %12s\n", P, e1, e2, b < 0 ? "-" : bestJ "x" bestK, r1, r2
    }
}' | tee "$data"

if python3 -c "import matplotlib" 2>/dev/null; then
    python3 "$root/bench/scaling_plot.py" "$data" "$grid" "$out/model-$grid.png"
    echo "plot:  $out/model-$grid.png"
else
    echo "no plot: python3 has no matplotlib (Debian: python3-matplotlib)" >&2
fi
