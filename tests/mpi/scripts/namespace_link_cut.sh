#!/usr/bin/env bash
# A link that goes down in the middle of a run across three hosts (network
# namespaces on one bridge, entered through the same remote shell as
# namespace_hosts.sh): the watchdog fires on the ranks that wait across it,
# and every rank process ends, the one cut off from the launcher too, whose
# abort can reach no one. What the launcher does afterwards is its own
# business: it is stopped here once the ranks are gone. Skipped (status 77)
# where namespaces cannot be made. Everything made here goes again on every
# way out.
#
#   namespace_link_cut.sh PROGRAM MPIEXEC LIMIT
#
# LIMIT seconds for the ranks to be gone once the link is down, far above
# the watchdog's limit and the rank's grace after it, so that only a rank
# left alive reaches it.
set -euo pipefail

program=$1
mpiexec=$2
limit=$3
watchdog_seconds=2
launcher=

source "$(dirname "${BASH_SOURCE[0]}")/namespace_network.sh" rbcut
stop_own() {
  [[ -z $launcher ]] || kill -KILL "$launcher" 2>/dev/null || true
}

export NAMESPACE_HOSTS="$work/hosts.map"
net unshare --uts true
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# A network of its own for each case, so that none starts on links that an
# earlier one cut.
make_hosts() {  # CASE
  local n ns
  switch=${prefix}c$1sw
  far=${prefix}c$1h${#hosts[@]}
  make_namespace "$switch"
  net ip -n "$switch" link add bridge0 type bridge
  net ip -n "$switch" link set bridge0 up
  : >"$work/hosts.map"
  : >"$work/hostfile"
  for n in "${!hosts[@]}"; do
    ns=${prefix}c$1h$((n + 1))
    make_namespace "$ns"
    net ip -n "$switch" link add "port$n" type veth peer name net0 netns "$ns"
    net ip -n "$switch" link set "port$n" master bridge0 up
    net ip -n "$ns" addr add "${hosts[n]}/${subnet#*/}" dev net0
    net ip -n "$ns" link set net0 up
    echo "${hosts[n]} $ns node$((n + 1))" >>"$work/hosts.map"
    echo "${hosts[n]} slots=1" >>"$work/hostfile"
  done
}

# The rank processes left in the hosts' namespaces.
ranks_left() {
  local ns pid
  for ns in "${namespaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null || true); do
      [[ $(cat "/proc/$pid/comm" 2>/dev/null) == relaxbench-mpi ]] && echo "$pid"
    done
  done
  return 0
}

# Every process left in the namespaces goes, the launcher's too, so that
# the next case starts clean.
clear_hosts() {
  local ns pids
  [[ -z $launcher ]] || kill -KILL "$launcher" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  launcher=
  for ns in "${namespaces[@]}"; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
  done
}

# The far host's daemon, which passes its rank's abort on to the launcher.
stop_far_daemon() {
  local pid
  for pid in $(ip netns pids "$far"); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) != orted ]] || kill -STOP "$pid"
  done
}

# CASE NAME CUT [stop]: CUT is the switch's command on the far host's
# port; "stop" also stops the far host's daemon once the link is cut, so
# that the abort of the rank there reaches no one.
run_case() {
  local name=$2 cut=$3 stop=${4:-} started status
  echo "=== ${#hosts[@]} ranks on ${hosts[*]}: $name"
  make_hosts "$1"
  # Sweeps enough to outlast any machine's setting up; the small grid makes
  # each one short.
  printf -v launch '%q ' "$mpiexec" --quiet --hostfile "$work/hostfile" -n ${#hosts[@]} -x OMP_NUM_THREADS=1 \
    --mca plm_rsh_agent "$agent" --mca btl_tcp_if_include "$subnet" --mca oob_tcp_if_include "$subnet" \
    "$program" --grid 33x17x29 --sweeps 100000000 --repeat 1 --warmup 0 --timeout "$watchdog_seconds"
  # Emptied here, not by the launch's own redirection, which may come after
  # the first look for the sign below.
  : >"$work/err"
  "$agent" "${hosts[0]}" "$launch" >/dev/null 2>>"$work/err" &
  launcher=$!
  # Rank 0 warns that the grid fits the caches once every rank has set up;
  # every wait from there on is watched.
  started=$SECONDS
  until grep -q 'warning:' "$work/err"; do
    if ! kill -0 "$launcher" 2>/dev/null; then
      wait "$launcher" && status=0 || status=$?
      fail "the launcher ended with status $status before the sweeps: $(cat "$work/err")"
    fi
    ((SECONDS - started < limit)) || fail "no sign of the sweeps within $limit s: $(cat "$work/err")"
    sleep 0.1
  done
  net ip -n "$switch" link set "port$((${#hosts[@]} - 1))" $cut
  [[ -z $stop ]] || stop_far_daemon
  started=$SECONDS
  while [[ -n $(ranks_left) ]]; do
    if ((SECONDS - started >= limit)); then
      ps -o pid,stat,wchan:20,args -p "$(ranks_left | paste -sd,)" || true
      fail "rank processes still alive $limit s after the link was cut: $(cat "$work/err")"
    fi
    sleep 0.1
  done
  echo "every rank process ended within $((SECONDS - started + 1)) s of the cut"
  cat "$work/err"
  # The watchdog's line is passed on by the launcher, which may be torn down
  # before it arrives: what must hold is that no rank is left.
  grep -q 'relaxbench-mpi: rank [0-9] waited [0-9.]* s for .* and ends the run' "$work/err" ||
    echo "(no rank's watchdog line reached the launcher before it was stopped)"
  ! kill -0 "$launcher" 2>/dev/null || echo "(the launcher still waits for the far host's daemon: stopped here)"
  clear_hosts
}

run_case 1 "the far host's link goes down" down
run_case 2 "every packet of the far host is dropped, its daemon stopped" nomaster stop
echo "=== passed: no rank process left"
