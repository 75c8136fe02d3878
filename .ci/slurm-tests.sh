#!/usr/bin/env bash
# relaxbench-mpi through a real Slurm on this machine: munged, slurmctld and
# three slurmd, each daemon in a UTS namespace of its own so that the nodes
# have host names of their own, all on loopback, with a slurm.conf in a
# fresh folder; the nodes bind their tasks to CPUs (task/affinity). Runs
# srun -n 4, srun -N 3 -n 6, srun -n 3 -c 2, mpirun inside salloc with its
# report to a file and with a refused option, and the repository's batch
# script through sbatch (once requeued while it runs, whose log must keep
# both runs; once failing, which must leave no JSON file), and checks
# ranks, hosts (Slurm's node count for
# that step), that the threads of every rank ran on CPUs of their own
# among those Slurm let the rank have, and the gosa bits and checksum of
# mpirun's run of the same build. Every step has a time limit; whatever
# was started is stopped by its pid on every way out.
#
#   .ci/slurm-tests.sh [PROGRAM]   (default build/release/relaxbench-mpi)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$root/build/release/relaxbench-mpi}")"
batch_script="$root/bench/slurm/relaxbench-mpi.sbatch"
nodes=(node1 node2 node3)
cpus_per_node=2
limit=60  # seconds for any one step

packages=(slurm-wlm munge libpmix-dev iproute2)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[[ -x $program ]] || { echo "no $program: build it first" >&2; exit 1; }
((EUID == 0)) || { echo "the daemons run as root and as munge: run this as root" >&2; exit 1; }

# Inside someone's Slurm job its variables would point srun at that job.
unset OMP_NUM_THREADS $(compgen -e | grep "^SLURM_" || true)

work=$(mktemp -d)
chmod 755 "$work"  # munged, not root, must reach its folder
mkdir "$work/log" "$work/state" "$work/spool" "$work/tmp" "$work/job"
daemons=()           # pids, stopped last to first
namespaced_hosts=()  # the UTS namespaces of our daemons, for what they left
cluster_up=          # set once jobs can run
failed=0

stop_all() {
  local status=$? pid ns proc
  if [[ -n $cluster_up ]]; then
    # Jobs first, so that their steps end the way Slurm ends them.
    timeout 10 scancel --quiet --user="$(id -un)" 2>/dev/null || true
  fi
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    kill -TERM "${daemons[i]}" 2>/dev/null || true
  done
  for pid in "${daemons[@]}"; do
    timeout 10 tail --pid="$pid" -s 0.1 -f /dev/null || kill -KILL "$pid" 2>/dev/null || true
  done
  # Step daemons and tasks detach from slurmd but keep its host name.
  for ns in "${namespaced_hosts[@]}"; do
    for proc in /proc/[0-9]*; do
      [[ $(readlink "$proc/ns/uts" 2>/dev/null) != "$ns" ]] || kill -KILL "${proc#/proc/}" 2>/dev/null || true
    done
  done
  if ((status != 0)); then
    for log in "$work"/log/*.log; do
      echo "--- end of $(basename "$log")"
      tail -n 15 "$log"
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT TERM HUP

fail() {
  echo "FAILED: $*"
  exit 1
}

# Started in the background, its pid last in daemons. A host name puts it
# in a UTS namespace of its own: unshare and sh exec, so $! is the daemon.
start() {  # LOG HOSTNAME|- COMMAND...
  local log=$1 name=$2
  shift 2
  if [[ $name == - ]]; then
    "$@" </dev/null >"$work/log/$log.log" 2>&1 &
  else
    unshare --uts sh -c 'hostname "$0" && exec "$@"' "$name" "$@" </dev/null >"$work/log/$log.log" 2>&1 &
  fi
  daemons+=($!)
}

until_true() {  # WHAT COMMAND...: waits up to the step limit for COMMAND to succeed
  local what=$1 deadline=$((SECONDS + limit))
  shift
  until "$@" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "$what: not within $limit s"
    sleep 0.1
  done
}

# A run of free ports: the controller's, then one for each slurmd. They
# come from below the kernel's ephemeral range, where no outgoing
# connection (mpirun's, of the tests before) can take one after the check.
read -r ephemeral_low _ </proc/sys/net/ipv4/ip_local_port_range
highest=$((ephemeral_low - ${#nodes[@]} - 2))
((highest > 11000)) || highest=11000
port_base=
for base in $(shuf -i 10000-"$highest" -n 20); do
  for ((p = base; p <= base + ${#nodes[@]}; p++)); do
    [[ -z $(ss -Hatn "sport = :$p") ]] || continue 2
  done
  port_base=$base
  break
done
[[ -n $port_base ]] || fail "no free run of ports"

echo "=== munged, slurmctld and ${#nodes[@]} slurmd in $work"
began=$SECONDS
mkdir -m 755 "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 600 "$work/munge/munge.key"
chown -R munge:munge "$work/munge"
start munged - setpriv --reuid=munge --regid=munge --clear-groups \
  munged --foreground --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/seed" --log-file=/dev/null
until_true "munged's socket" test -S "$work/munge/socket"

export SLURM_CONF="$work/slurm.conf"
{
  echo "ClusterName=relaxbench"
  echo "SlurmctldHost=controller(127.0.0.1)"
  echo "SlurmctldPort=$port_base"
  echo "SlurmUser=root"
  echo "AuthType=auth/munge"
  echo "CredType=cred/munge"
  # cred_expire: how long a requeued job waits before it runs again.
  echo "AuthInfo=socket=$work/munge/socket,cred_expire=5"
  echo "StateSaveLocation=$work/state"
  echo "SlurmctldPidFile=$work/slurmctld.pid"
  # %n: the node's name, so that the daemons of one machine keep apart.
  echo "SlurmdSpoolDir=$work/spool/%n"
  echo "SlurmdPidFile=$work/slurmd.%n.pid"
  echo "TmpFS=$work/tmp/%n"
  # task/affinity binds every task to its CPUs with sched_setaffinity,
  # which needs no cgroup; the processes are followed by their parents.
  echo "ProctrackType=proctrack/linuxproc"
  echo "TaskPlugin=task/affinity"
  echo "SelectType=select/cons_tres"
  echo "SelectTypeParameters=CR_CPU"
  echo "SlurmdParameters=config_overrides"
  echo "ReturnToService=2"
  # A batch job starts when submitted, not up to 3 s later; a requeued one
  # once its wait is over, not at the next minute's pass.
  echo "SchedulerParameters=batch_sched_delay=0,sched_interval=1"
  for n in "${!nodes[@]}"; do
    echo "NodeName=${nodes[n]} NodeAddr=127.0.0.1 Port=$((port_base + 1 + n)) CPUs=$cpus_per_node State=UNKNOWN"
  done
  echo "PartitionName=test Nodes=$(IFS=,; echo "${nodes[*]}") Default=YES MaxTime=5 State=UP"
} >"$SLURM_CONF"

start slurmctld controller slurmctld -D
for node in "${nodes[@]}"; do
  mkdir "$work/tmp/$node"
  start "slurmd-$node" "$node" slurmd -D -N "$node"
done
idle_nodes() {
  [[ $(sinfo -h -N -t idle -o %N | sort -u | wc -l) == "${#nodes[@]}" ]]
}
until_true "${#nodes[@]} idle nodes" idle_nodes
own_uts=$(readlink /proc/self/ns/uts)
for pid in "${daemons[@]:1}"; do
  ns=$(readlink "/proc/$pid/ns/uts")
  [[ $ns == "$own_uts" ]] || namespaced_hosts+=("$ns")
done
((${#namespaced_hosts[@]} == ${#nodes[@]} + 1)) || fail "the daemons do not have host names of their own"
cluster_up=1
echo "up in $((SECONDS - began)) s"

# Ranks on different nodes of one machine reach each other on loopback,
# which Open MPI's TCP leaves out unless told.
export OMPI_MCA_btl_tcp_if_include=lo
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

# Every task: the CPUs Slurm lets it have, and for rank 0 Slurm's count of
# the step's nodes, written down before the program starts.
task="$work/task.sh"
cat >"$task" <<EOF
#!/bin/bash
grep '^Cpus_allowed_list:' /proc/self/status | cut -f2 >"$work/allowed.\$SLURM_PROCID"
[[ \$SLURM_PROCID != 0 ]] || echo "\$SLURM_STEP_NUM_NODES" >"$work/step.nodes"
exec "$program" "\$@"
EOF
chmod 755 "$task"
# One thread a place, each where OpenMP puts it.
export OMP_PLACES=threads OMP_PROC_BIND=close

field() {  # KEY JSON: the value of the report's top-level KEY
  python3 -c 'import json, sys
try:
    print(json.loads(sys.argv[2]).get(sys.argv[1], ""))
except ValueError:
    pass' "$1" "$2"
}
expect() {  # WHAT ACTUAL EXPECTED
  if [[ $2 != "$3" ]]; then
    echo "FAILED: $1 is '$2', expected '$3'"
    failed=$((failed + 1))
  fi
}
# Each rank bound to as many CPUs as it has threads, and its threads on
# CPUs of their own among them, at the start and the end of the sweeps.
placement_check() {  # REPORT: the first fault, or nothing
  python3 - "$1" "$work" <<'EOF'
import json, sys
report, work = json.loads(sys.argv[1]), sys.argv[2]
def cpus(text):
    found = set()
    for part in text.strip().split(","):
        low, _, high = part.partition("-")
        found.update(range(int(low), int(high or low) + 1))
    return found
for rank in range(report["ranks"]):
    with open(f"{work}/allowed.{rank}") as f:
        allowed = cpus(f.read())
    if len(allowed) != report["threads"]:
        print(f"rank {rank}: allowed CPUs {sorted(allowed)} for {report['threads']} threads")
        sys.exit()
    threads = [p for p in report["placement"] if p["rank"] == rank]
    for key in ("cpu_first", "cpu_last"):
        used = [p[key] for p in threads]
        if len(set(used)) != len(used) or not set(used) <= allowed:
            print(f"rank {rank}: threads' {key} {used}, allowed {sorted(allowed)}")
            sys.exit()
EOF
}
check() {  # RUN REPORT RANKS HOSTS [THREADS]
  echo "$2"
  expect "$1: placement" "$(placement_check "$2")" ""
  expect "$1: ranks" "$(field ranks "$2")" "$3"
  expect "$1: hosts" "$(field hosts "$2")" "$4"
  expect "$1: threads" "$(field threads "$2")" "${5:-1}"
  expect "$1: gosa_bits" "$(field gosa_bits "$2")" "$reference_gosa_bits"
  expect "$1: checksum" "$(field checksum "$2")" "$reference_checksum"
}

echo "=== mpirun -n 4, the reference"
# A small run: the nodes' CPUs are this machine's first ones, and every
# node binds its ranks there, six to two CPUs.
run=(--grid 33x17x29 --sweeps 20 --repeat 1 --warmup 0)
reference=$(timeout -k 5 "$limit" mpirun --oversubscribe --quiet -n 4 "$program" "${run[@]}" --json) ||
  fail "mpirun ended with status $?"
echo "$reference"
reference_gosa_bits=$(field gosa_bits "$reference")
reference_checksum=$(field checksum "$reference")
[[ $reference_checksum =~ ^0x[0-9A-F]{16}$ ]] || fail "mpirun's run printed no checksum"

# srun, with Slurm's count of the step's nodes written down by rank 0.
run_srun() {  # RANKS THREADS SRUN-OPTIONS...
  local ranks=$1 threads=$2 report
  shift 2
  echo "=== srun $*"
  rm -f "$work/step.nodes" "$work"/allowed.*
  report=$(timeout -k 5 "$limit" srun --mpi=pmix --cpu-bind=cores "$@" "$task" "${run[@]}" --json) ||
    fail "srun $* ended with status $?"
  check "srun $*" "$report" "$ranks" "$(cat "$work/step.nodes")" "$threads"
}
run_srun 4 1 -n 4
run_srun 6 1 -N "${#nodes[@]}" -n $((${#nodes[@]} * cpus_per_node))
# A task's processors are its threads.
run_srun "${#nodes[@]}" "$cpus_per_node" -n "${#nodes[@]}" -c "$cpus_per_node"

# mpirun inside salloc starts a daemon a node through srun, and those pass
# the ranks' output on to mpirun: the report reaches the file, and a
# refused option's word reaches standard error.
echo "=== salloc -N 1 -n 2 mpirun, standard output a file"
status=0
timeout -k 5 "$limit" salloc --quiet -N 1 -n 2 mpirun --quiet "$program" "${run[@]}" --json \
  >"$work/salloc.out" 2>"$work/salloc.err" || status=$?
expect "salloc mpirun's status" "$status" 0
report=$(cat "$work/salloc.out")
echo "$report"
expect "salloc mpirun: ranks" "$(field ranks "$report")" 2
expect "salloc mpirun: gosa_bits" "$(field gosa_bits "$report")" "$reference_gosa_bits"
expect "salloc mpirun: checksum" "$(field checksum "$report")" "$reference_checksum"
status=0
timeout -k 5 "$limit" salloc --quiet -N 1 -n 2 mpirun --quiet "$program" --grid 2x2x2 \
  >"$work/salloc.out" 2>"$work/salloc.err" || status=$?
expect "salloc mpirun's status of a refused option" "$status" 2
expect "salloc mpirun's word on a refused option" "$(grep -c "^relaxbench-mpi: --grid 2x2x2: every extent" "$work/salloc.err")" 1

echo "=== sbatch $(basename "$batch_script"), one rank of $cpus_per_node CPUs a node"
rm -f "$work/step.nodes" "$work"/allowed.*
job=$(RELAXBENCH_MPI="$task" timeout -k 5 "$limit" sbatch --parsable --chdir="$work/job" \
  -N "${#nodes[@]}" --ntasks-per-node=1 --cpus-per-task="$cpus_per_node" --time=2 "$batch_script" "${run[@]}") ||
  fail "sbatch ended with status $?"
# sbatch --wait looks every few seconds only.
job_state() {
  scontrol show job --oneliner "$job" | grep -o ' JobState=[A-Z_]*' | cut -d= -f2
}
job_ended() {
  [[ ! $(job_state) =~ ^(PENDING|CONFIGURING|RUNNING|COMPLETING|REQUEUED|)$ ]]
}
until_true "the end of job $job" job_ended
[[ $(job_state) == COMPLETED ]] || fail "job $job ended $(job_state): $(cat "$work"/job/*.log 2>/dev/null)"
check "sbatch" "$(cat "$work/job/relaxbench-mpi-$job.json")" "${#nodes[@]}" "${#nodes[@]}" "$cpus_per_node"

echo "=== sbatch $(basename "$batch_script"), a job that fails"
job=$(RELAXBENCH_MPI="$program" timeout -k 5 "$limit" sbatch --parsable --chdir="$work/job" -N 1 \
  --ntasks-per-node=1 --time=2 "$batch_script" --grid 2x2x2) || fail "sbatch ended with status $?"
until_true "the end of job $job" job_ended
expect "the state of the job that fails" "$(job_state)" FAILED
expect "the JSON files of the job that fails" "$(find "$work/job" -name "*relaxbench-mpi-$job.json*" | wc -l)" 0
expect "the word in its log" "$(grep -c "^relaxbench-mpi: --grid 2x2x2: every extent" "$work/job/relaxbench-mpi-$job.log")" 1

echo "=== sbatch $(basename "$batch_script"), requeued while it runs"
# The first run waits, as one on a node that fails would, until Slurm
# requeues the job; the second runs the program. The log keeps both.
requeued="$work/requeued.sh"
cat >"$requeued" <<EOF
#!/bin/bash
[[ \${SLURM_RESTART_COUNT:-0} != 0 ]] || { echo "first run, waiting to be requeued" >&2; exec sleep $limit; }
exec "$task" "\$@"
EOF
chmod 755 "$requeued"
rm -f "$work/step.nodes" "$work"/allowed.*
job=$(RELAXBENCH_MPI="$requeued" timeout -k 5 "$limit" sbatch --parsable --chdir="$work/job" -N 1 \
  --ntasks-per-node=1 --time=2 "$batch_script" "${run[@]}") || fail "sbatch ended with status $?"
log="$work/job/relaxbench-mpi-$job.log"
until_true "the first run of job $job" grep -q "^first run" "$log"
timeout -k 5 "$limit" scontrol requeue "$job" || fail "scontrol requeue ended with status $?"
until_true "the end of job $job" job_ended
[[ $(job_state) == COMPLETED ]] || fail "job $job ended $(job_state): $(cat "$log")"
for line in "relaxbench-mpi.sbatch: job $job, run 1," "first run" "relaxbench-mpi.sbatch: job $job, run 2,"; do
  expect "lines '$line' in the log of the requeued job" "$(grep -c "^$line" "$log")" 1
done
check "sbatch, requeued" "$(cat "$work/job/relaxbench-mpi-$job.json")" 1 1

((failed == 0)) || exit 1
echo "=== Slurm checks passed in $((SECONDS - began)) s"
