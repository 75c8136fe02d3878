#!/usr/bin/env bash
# Scaling of relaxbench-mpi on this machine: the default problem decomposed
# over 1, 2, 4, ... ranks up to the core count, and beside each the same
# number of independent copies of the console program run at once. Prints
# one table and draws it (gnuplot) as a PNG of MFLOPS against ranks.
#
#   bench/mpi_scaling.sh [BUILD_DIR [OUT_DIR]]   (default build/release, build/scaling)
#
# Each figure is the best of REPEATS runs (default 3). Run it when the
# machine is otherwise idle: the copies and the ranks share its memory
# bandwidth and caches with whatever else runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
out="${2:-$root/build/scaling}"
repeats="${REPEATS:-3}"
cores="$(nproc)"
mkdir -p "$out"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

counts=()
for ((p = 1; p < cores; p *= 2)); do counts+=("$p"); done
counts+=("$cores")

best() { sort -g | tail -n 1; }

decomposed() {  # MFLOPS of one decomposed run on $1 ranks
    mpirun --oversubscribe --quiet --bind-to core -n "$1" "$build/relaxbench-mpi" --json |
        sed -n 's/.*"mflops": \([0-9.e+]*\),.*/\1/p'
}

copies() {  # total MFLOPS of $1 console programs run at once, one per core
    local dir
    dir="$(mktemp -d)"
    for ((c = 0; c < $1; ++c)); do
        echo | taskset -c "$c" "$build/relaxbench" >"$dir/$c" &
    done
    wait
    cat "$dir"/* | tr -d '\r' | sed -n 's/.*MFLOPS measured : *\([0-9.]*\).*/\1/p' | awk '{s += $1} END {print s}'
    rm -rf "$dir"
}

data="$out/scaling.dat"
echo "# ranks decomposed_mflops speedup copies_mflops decomposed_over_copies" >"$data"
printf '%6s %14s %8s %14s %10s\n' ranks decomposed speedup copies ratio
one=""
for p in "${counts[@]}"; do
    d="$(for ((r = 0; r < repeats; ++r)); do decomposed "$p"; done | best)"
    c="$(for ((r = 0; r < repeats; ++r)); do copies "$p"; done | best)"
    one="${one:-$d}"
    line="$(awk -v p="$p" -v d="$d" -v c="$c" -v o="$one" 'BEGIN {printf "%6d %14.0f %8.2f %14.0f %10.2f", p, d, d / o, c, d / c}')"
    echo "$line"
    echo "$line" >>"$data"
done

gnuplot <<PLOT
set terminal png size 900,600
set output "$out/scaling.png"
set title "relaxbench-mpi, default problem 128x64x64, 200 sweeps ($(uname -n), $cores cores)"
set xlabel "ranks / independent copies"
set ylabel "MFLOPS (all processes together)"
set key top left
set grid
set xrange [0:$((cores + 1))]
set yrange [0:*]
plot "$data" using 1:2 with linespoints lw 2 pt 7 title "relaxbench-mpi, one grid split into P slabs", \
     "$data" using 1:4 with linespoints lw 2 pt 5 title "P independent copies of relaxbench", \
     "$data" using 1:(\$1 * $one) with lines dt 2 title "P x one rank"
PLOT
echo "table: $data"
echo "plot:  $out/scaling.png"
