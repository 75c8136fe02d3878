#!/usr/bin/env bash
# relaxbench-mpi across three hosts: three network namespaces on one bridge,
# each with an address of the benchmarking range that exists only there and
# a host name of its own, started from the first through a hostfile and a
# remote shell that enters the namespace owning an address, as mpirun
# starts it across machines. Two ranks a host, so that ranks meet both
# within a host and over TCP between hosts; the run must count three hosts
# and give one rank's bits. Then rank 0 on a far host, its report to the
# launcher's file and to its own (--json-output), whole in each; and with
# a rank on the launcher's host too, which writes the report for it and
# sees a failed write (/dev/full). Skipped
# (status 77) where namespaces cannot be made. Everything made here goes
# again on every way out.
#
#   mpi_namespace_hosts.sh PROGRAM MPIEXEC SWEEPS LIMIT [GOSA_BITS]
#
# SWEEPS of the default problem, fewer in a slow build; LIMIT seconds for
# one launch, far above what a working one takes in this build, so that
# only a hang reaches it; GOSA_BITS, where given, what one rank must give.
set -euo pipefail

program=$1
mpiexec=$2
sweeps=$3
limit=$4
expected_gosa_bits=${5:-}
ranks_per_host=2

source "$(dirname "${BASH_SOURCE[0]}")/namespace_network.sh" rbmpi

net unshare --uts true
# The bridge sits in a namespace of its own, so the machine's own network
# is never touched.
switch=${prefix}sw
make_namespace "$switch"
net ip -n "$switch" link add bridge0 type bridge
net ip -n "$switch" link set bridge0 up

: >"$work/hosts.map"
: >"$work/hostfile"
: >"$work/far-first"
for n in "${!hosts[@]}"; do
  ns=${prefix}h$((n + 1))
  make_namespace "$ns"
  net ip -n "$switch" link add "port$n" type veth peer name net0 netns "$ns"
  net ip -n "$switch" link set "port$n" master bridge0 up
  net ip -n "$ns" addr add "${hosts[n]}/${subnet#*/}" dev net0
  net ip -n "$ns" link set net0 up
  echo "${hosts[n]} $ns node$((n + 1))" >>"$work/hosts.map"
  echo "${hosts[n]} slots=$ranks_per_host" >>"$work/hostfile"
done
# The hosts but the launcher's, the far one first, so that rank 0 runs
# there (the launcher would put it on its own host, were that listed).
tail -n +2 "$work/hostfile" | tac >"$work/far-first"
export NAMESPACE_HOSTS="$work/hosts.map"

# Open MPI refuses root unless told; CI runs as root. Open MPI does not
# free all it allocates, so sanitizer builds check addresses, not leaks.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

field() {  # KEY JSON: the value of the report's top-level KEY
  python3 -c 'import json, sys
try:
    print(json.loads(sys.argv[2]).get(sys.argv[1], ""))
except ValueError:
    pass' "$1" "$2"
}

# One timed repetition: the bits are the point here, and a sanitizer build
# runs each repetition many times slower.
once=(--sweeps "$sweeps" --repeat 1 --warmup 0)

echo "=== one rank, on this machine"
reference=$(timeout -k 5 "$limit" "$mpiexec" --quiet -n 1 "$program" --json "${once[@]}") ||
  fail "one rank ended with status $?"
echo "$reference"

echo "=== $((${#hosts[@]} * ranks_per_host)) ranks on ${hosts[*]}, launched from node1"
# The launcher itself runs on the first host, logged in the way the agent
# logs in to the others.
printf -v launch '%q ' "$mpiexec" --quiet --hostfile "$work/hostfile" -n $((${#hosts[@]} * ranks_per_host)) \
  --mca plm_rsh_agent "$agent" --mca btl_tcp_if_include "$subnet" --mca oob_tcp_if_include "$subnet" \
  "$program" --json "${once[@]}"
across=$(timeout -k 5 "$limit" "$agent" "${hosts[0]}" "$launch") ||
  fail "the run across hosts ended with status $? (124: not done within ${limit} s)"
echo "$across"

failures=0
expect() {  # WHAT ACTUAL EXPECTED
  if [[ $2 != "$3" ]]; then
    echo "FAILED: $1 is '$2', expected '$3'"
    failures=$((failures + 1))
  fi
}
expect ranks "$(field ranks "$across")" $((${#hosts[@]} * ranks_per_host))
expect hosts "$(field hosts "$across")" "${#hosts[@]}"
gosa_bits=$(field gosa_bits "$reference")
[[ $gosa_bits =~ ^0x[0-9A-F]{8}$ ]] || fail "one rank printed no gosa_bits"
[[ -z $expected_gosa_bits ]] || expect "one rank's gosa_bits" "$gosa_bits" "$expected_gosa_bits"
expect gosa_bits "$(field gosa_bits "$across")" "$gosa_bits"
checksum=$(field checksum "$reference")
[[ $checksum =~ ^0x[0-9A-F]{16}$ ]] || fail "one rank printed no checksum"
expect checksum "$(field checksum "$across")" "$checksum"

# Rank 0 on the far host, whose daemon passes its output on to the
# launcher: the whole report reaches the launcher's file, and rank 0's own
# file of --json-output is written whole. A tiny run: only where the
# report goes matters here.
small=(--grid 33x17x29 --sweeps 2 --repeat 1 --warmup 0)
rank_zero_host() {  # JSON
  python3 -c 'import json, sys
try:
    print(json.loads(sys.argv[1])["placement"][0]["host"])
except (ValueError, LookupError):
    pass' "$1"
}
for to in "standard output" "--json-output"; do
  echo "=== rank 0 on ${hosts[-1]}, the report to $to, launched from node1"
  rm -f "$work/far.json"
  written=(--json)
  [[ $to == "standard output" ]] || written=(--json-output "$work/far.json")
  printf -v launch '%q ' "$mpiexec" --quiet --hostfile "$work/far-first" -n $(((${#hosts[@]} - 1) * ranks_per_host)) \
    --mca plm_rsh_agent "$agent" --mca btl_tcp_if_include "$subnet" --mca oob_tcp_if_include "$subnet" \
    "$program" "${small[@]}" "${written[@]}"
  if [[ $to == "standard output" ]]; then
    timeout -k 5 "$limit" "$agent" "${hosts[0]}" "$launch" >"$work/far.json" || fail "ended with status $?"
  else
    timeout -k 5 "$limit" "$agent" "${hosts[0]}" "$launch" >"$work/far.out" || fail "ended with status $?"
    expect "standard output beside --json-output" "$(cat "$work/far.out")" ""
  fi
  far=$(cat "$work/far.json")
  echo "$far"
  expect "ranks, rank 0 far, to $to" "$(field ranks "$far")" $(((${#hosts[@]} - 1) * ranks_per_host))
  expect "rank 0's host, to $to" "$(rank_zero_host "$far")" "node${#hosts[@]}"
done


# Rank 0 on the far host and rank 2 on the launcher's: rank 2 writes the
# report, and sees a failed write there.
printf 'rank %s=%s slot=0\n' 0 "${hosts[2]}" 1 "${hosts[1]}" 2 "${hosts[0]}" >"$work/ranks"
for to in file /dev/full; do
  echo "=== rank 0 on ${hosts[2]}, a rank on the launcher's host, standard output $to"
  printf -v launch '%q ' "$mpiexec" --quiet --rankfile "$work/ranks" -n 3 \
    --mca plm_rsh_agent "$agent" --mca btl_tcp_if_include "$subnet" --mca oob_tcp_if_include "$subnet" \
    "$program" "${small[@]}" --json
  status=0
  out="$work/far.json"
  [[ $to == file ]] || out=/dev/full
  timeout -k 5 "$limit" "$agent" "${hosts[0]}" "$launch" >"$out" 2>"$work/far.err" || status=$?
  cat "$work/far.err"
  if [[ $to == file ]]; then
    expect "status, rank 2 writing to a file" "$status" 0
    expect "ranks, rank 2 writing to a file" "$(field ranks "$(cat "$work/far.json")")" 3
    expect "rank 0's host, rank 2 writing to a file" "$(rank_zero_host "$(cat "$work/far.json")")" "node${#hosts[@]}"
  else
    expect "status, rank 2 writing to /dev/full" "$status" 4
    expect "the line, rank 2 writing to /dev/full" \
      "$(grep -c "^relaxbench-mpi: the report could not be written to standard output: No space left on device$" "$work/far.err")" 1
  fi
done

((failures == 0)) || exit 1
echo "=== passed: ${#hosts[@]} hosts, one rank's bits, rank 0 on the far host"
