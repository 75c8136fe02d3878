#!/bin/bash
# relaxbench-mpi as a Slurm batch job: the nodes to itself, one rank a core,
# each bound to its core, and the report as one JSON line in a file of the
# job's own (relaxbench-mpi-JOBID.json; the log, errors included, in
# relaxbench-mpi-JOBID.log), both where sbatch was run. Rank 0 writes the
# JSON file itself, whole or not at all: a job that fails or is cancelled
# leaves none, and one that cannot write it ends with status 4.
#
#   sbatch bench/slurm/relaxbench-mpi.sbatch [relaxbench-mpi options]
#
# sbatch's own options override these, e.g. sbatch -N 8 --ntasks-per-node=64;
# --cpus-per-task=N gives every rank N threads.
# The program is relaxbench-mpi on PATH, or RELAXBENCH_MPI when set.
#SBATCH --job-name=relaxbench-mpi
#SBATCH --nodes=2
#SBATCH --ntasks-per-node=16
#SBATCH --cpus-per-task=1
#SBATCH --exclusive
#SBATCH --time=00:10:00
#SBATCH --output=relaxbench-mpi-%j.log
# A job that Slurm requeues (a node failed) runs again into the same log:
# appended, so that the log keeps what the failed run said.
#SBATCH --open-mode=append
set -euo pipefail

echo "relaxbench-mpi.sbatch: job $SLURM_JOB_ID, run $((${SLURM_RESTART_COUNT:-0} + 1)), on $SLURM_JOB_NODELIST" >&2
# Debian's Open MPI starts under srun through Slurm's PMIx plugin only. From
# Slurm 22.05 on, srun in a batch job no longer takes the job's CPUs per
# task, and would bind every rank's threads to one CPU.
srun --mpi=pmix --cpu-bind=cores --cpus-per-task="${SLURM_CPUS_PER_TASK:-1}" "${RELAXBENCH_MPI:-relaxbench-mpi}" \
  --json-output "relaxbench-mpi-$SLURM_JOB_ID.json" "$@"
