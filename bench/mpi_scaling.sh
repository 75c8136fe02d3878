#!/usr/bin/env bash
# Scaling of relaxbench-mpi on this machine, against the bound of the
# memory traffic: the default problem and a 512x256x256 grid, each over
# 1, 2, 4, ... ranks of one thread up to the core count and over hybrid
# configurations of ranks x threads filling every core (1 x N, and a few
# more with N's factors), every run bound to cores. Beside each run: the
# all-core streaming pass on the same split (relaxbench_mpi_streaming, in
# GB/s; on the plot its MFLOPS-equivalent) and the run's share of it (the
# run's GB/s over the pass's); beside each run of the default problem on single
# threads, that many copies of the console program at once. Beside one
# rank of one thread, one rank of every core's threads and the first
# configuration of several ranks of several threads: the temporally blocked
# sweeps at each T of TIME_BLOCKS, their MFLOPS over the plain sweeps' of
# the same configuration, and over the plain sweeps' streaming pass. Prints
# one table and draws it (gnuplot) as a PNG of MFLOPS against cores.
#
#   bench/mpi_scaling.sh [BUILD_DIR [OUT_DIR]]   (default build/bench, build/scaling)
#
# BUILD_DIR is a build with -DRELAXBENCH_BUILD_BENCHMARKS=ON. Each figure is
# the best of REPEATS runs (default 3); the large grid, GRID_LARGE (default
# 512x256x256), runs SWEEPS_LARGE sweeps (default 40: its last sweep's
# serial row sum takes about a sweep and a half, which fewer sweeps than
# that do not amortise); TIME_BLOCKS lists
# the blocked runs' T (default "4 8", empty for none); CORES caps the cores
# used (default all). Run it when the machine is otherwise idle: every
# sweep waits for the slowest core, so any other load on any core costs
# the whole run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/bench}" && pwd)"
out="${2:-$root/build/scaling}"
repeats="${REPEATS:-3}"
sweepsLarge="${SWEEPS_LARGE:-40}"
large="${GRID_LARGE:-512x256x256}"
timeBlocks="${TIME_BLOCKS-4 8}"
cores="${CORES:-$(nproc)}"
mkdir -p "$out"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
for program in relaxbench relaxbench-mpi relaxbench_mpi_streaming; do
    [ -x "$build/$program" ] || { echo "no $build/$program: build with -DRELAXBENCH_BUILD_BENCHMARKS=ON" >&2; exit 1; }
done

# ranks x threads: powers of two of single-threaded ranks, then every
# core as ranks of threads.
configs=()
for ((p = 1; p < cores; p *= 2)); do configs+=("$p 1"); done
configs+=("$cores 1")
for ((t = cores; t > 1; --t)); do
    if ((cores % t == 0)); then configs+=("$((cores / t)) $t"); fi
done

# The blocked sweeps beside one core, one rank of every core's threads and
# the first hybrid of several ranks.
declare -A blockedAt=(["1 1"]=1 ["1 $cores"]=1)
for config in "${configs[@]}"; do
    read -r ranks threads <<<"$config"
    if ((ranks > 1 && threads > 1)); then
        blockedAt["$config"]=1
        break
    fi
done

best() { sort -g | tail -n 1; }

json() { sed -n "s/.*\"$1\": \([^,}]*\).*/\1/p" | tr -d '"'; }

# One run of $1 (a program) on $2 ranks of $3 threads, the rest its options.
launch() {
    local program=$1 ranks=$2 threads=$3
    shift 3
    mpirun --oversubscribe --quiet -n "$ranks" --map-by "slot:PE=$threads" --bind-to core \
        -x OMP_PLACES=cores -x OMP_PROC_BIND=close "$build/$program" --threads "$threads" --json "$@"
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

# The best MFLOPS of REPEATS runs of relaxbench-mpi with that run's GB/s
# (the plain sweeps' bytes over its seconds), then its decomposition, on $1
# ranks of $2 threads; the rest its options. Fails when a run does.
bestRun() {
    local ranks=$1 threads=$2 runs
    shift 2
    runs="$(for ((r = 0; r < repeats; ++r)); do launch relaxbench-mpi "$ranks" "$threads" "$@" || exit 1; done)" ||
        return 1
    echo "$(paste -d ' ' <(json mflops <<<"$runs") <(json sweeps_gb_per_s <<<"$runs") | sort -g | tail -n 1)" \
        "$(json decomposition <<<"$runs" | head -n 1)"
}

# One row of the table: grid, ranks, threads, decomposition, MFLOPS, the
# run's GB/s, the streaming pass's, the copies' MFLOPS, T, and the plain
# sweeps' MFLOPS.
row() {
    awk -v g="$1" -v p="$2" -v t="$3" -v d="$4" -v m="$5" -v r="$6" -v s="$7" -v c="$8" -v b="$9" -v plain="${10}" \
        'BEGIN {printf "%-12s %5d %7d %5d %5s %10.0f %10.2f %6.2f %10s %3d %8.2f", g, p, t, p * t, d, m, s, r / s, c, b, m / plain}'
}

data="$out/scaling.dat"
echo "# grid ranks threads cores decomposition mflops stream_gb_per_s run_over_stream copies_mflops" \
    "time_block over_plain" >"$data"
printf '%-12s %5s %7s %5s %5s %10s %10s %6s %10s %3s %8s\n' \
    grid ranks threads cores dec MFLOPS pass_GB/s ratio copies T vs_plain
for grid in 128x64x64 "$large"; do
    sweeps=200
    [ "$grid" = 128x64x64 ] || sweeps=$sweepsLarge
    for config in "${configs[@]}"; do
        read -r ranks threads <<<"$config"
        options=(--grid "$grid" --sweeps "$sweeps")
        plain="$(bestRun "$ranks" "$threads" "${options[@]}")"
        read -r m g d <<<"$plain"
        s="$(for ((r = 0; r < repeats; ++r)); do
            launch relaxbench_mpi_streaming "$ranks" "$threads" "${options[@]}" | json gb_per_s
        done | best)"
        c=-
        if [ "$grid" = 128x64x64 ] && [ "$threads" = 1 ]; then
            c="$(for ((r = 0; r < repeats; ++r)); do copies "$ranks"; done | best)"
        fi
        line="$(row "$grid" "$ranks" "$threads" "$d" "$m" "$g" "$s" "$c" 1 "$m")"
        echo "$line"
        echo "$line" >>"$data"
        [ -n "${blockedAt[$config]:-}" ] || continue
        # Beside the plain sweeps' streaming pass, which a blocked run may pass.
        for timeBlock in $timeBlocks; do
            if ! blocked="$(bestRun "$ranks" "$threads" "${options[@]}" --time-block "$timeBlock")"; then
                echo "$grid on $ranks x $threads: --time-block $timeBlock did not run (above), left out" >&2
                continue
            fi
            read -r mb gb db <<<"$blocked"
            line="$(row "$grid" "$ranks" "$threads" "$db" "$mb" "$gb" "$s" - "$timeBlock" "$m")"
            echo "$line"
            echo "$line" >>"$data"
        done
    done
done

# One file per grid and kind of configuration, for the plot.
for grid in 128x64x64 "$large"; do
    awk -v g="$grid" '$1 == g && $3 == 1 && $10 == 1' "$data" >"$out/flat-$grid.dat"
    awk -v g="$grid" '$1 == g && $3 > 1 && $10 == 1' "$data" >"$out/hybrid-$grid.dat"
    awk -v g="$grid" '$1 == g && $10 > 1' "$data" >"$out/blocked-$grid.dat"
done

gnuplot <<PLOT
set terminal png size 1200,600
set output "$out/scaling.png"
set multiplot layout 1,2 title "relaxbench-mpi against its streaming pass ($(uname -n), $cores cores, best of $repeats)"
set xlabel "cores (ranks x threads)"
set ylabel "MFLOPS (all ranks together)"
set key top left
set grid
set xrange [0:$((cores + 1))]
set yrange [0:*]
set title "128x64x64, 200 sweeps"
plot "$out/flat-128x64x64.dat" using 4:6 with linespoints lw 2 pt 7 title "ranks of one thread", \
     "$out/flat-128x64x64.dat" using 4:(\$6 / \$8) with linespoints lw 1 pt 6 dt 2 title "their streaming pass", \
     "$out/flat-128x64x64.dat" using 4:9 with linespoints lw 1 pt 9 title "copies of relaxbench", \
     "$out/hybrid-128x64x64.dat" using 4:6:(sprintf("%dx%d", \$2, \$3)) with labels point pt 5 offset 3,0 title "ranks x threads", \
     "$out/hybrid-128x64x64.dat" using 4:(\$6 / \$8) with points pt 4 title "their streaming pass", \
     "$out/blocked-128x64x64.dat" using 4:6:(sprintf("%dx%d T=%d", \$2, \$3, \$10)) with labels point pt 13 offset -6,0 title "blocked sweeps"
set title "$large, $sweepsLarge sweeps"
plot "$out/flat-$large.dat" using 4:6 with linespoints lw 2 pt 7 title "ranks of one thread", \
     "$out/flat-$large.dat" using 4:(\$6 / \$8) with linespoints lw 1 pt 6 dt 2 title "their streaming pass", \
     "$out/hybrid-$large.dat" using 4:6:(sprintf("%dx%d", \$2, \$3)) with labels point pt 5 offset 3,0 title "ranks x threads", \
     "$out/hybrid-$large.dat" using 4:(\$6 / \$8) with points pt 4 title "their streaming pass", \
     "$out/blocked-$large.dat" using 4:6:(sprintf("%dx%d T=%d", \$2, \$3, \$10)) with labels point pt 13 offset -6,0 title "blocked sweeps"
unset multiplot
PLOT
echo "table: $data"
echo "plot:  $out/scaling.png"
