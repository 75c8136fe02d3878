#!/usr/bin/env python3
"""bench/compare.py on two real runs of relaxbench-mpi through the launcher,
and on two that do not measure the same work."""
import os
import re
import subprocess
import sys
import tempfile

mpiexec, program, compare = sys.argv[1:4]
environment = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
                   ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1")
environment.pop("OMP_NUM_THREADS", None)
failures = []


def run(path, ranks, options, extra=None):
    with open(path, "w") as out:
        subprocess.run([mpiexec, "--oversubscribe", "--quiet", "-n", str(ranks), program, "--json"] + options,
                       env=dict(environment, **(extra or {})), stdout=out, stderr=subprocess.DEVNULL, timeout=120)


def compared(a, b):
    return subprocess.run([sys.executable, compare, a, b], capture_output=True, text=True, timeout=60)


with tempfile.TemporaryDirectory() as d:
    paths = {name: os.path.join(d, name + ".json") for name in ("a", "b", "grid", "sweeps", "failed", "blocked")}
    small = ["--grid", "33x17x29", "--sweeps", "10", "--repeat", "6"]
    run(paths["a"], 2, small)
    run(paths["b"], 3, small)
    run(paths["grid"], 2, ["--grid", "33x17x31", "--sweeps", "10", "--repeat", "6"])
    run(paths["sweeps"], 2, ["--grid", "33x17x29", "--sweeps", "11", "--repeat", "6"])
    run(paths["failed"], 2, small, {"RELAXBENCH_MPI_TEST_FLIP": "3"})
    run(paths["blocked"], 2, small + ["--time-block", "4"])

    r = compared(paths["a"], paths["b"])
    patterns = [r"^grid 33x17x29, 10 sweeps, gosa 0x[0-9A-F]{8}, checksum 0x[0-9A-F]{16}$",
                r"^A: median [0-9.]+ s of 6 repetitions \(min [0-9.]+, max [0-9.]+\), 2 ranks, time block 1: ",
                r"^B: median [0-9.]+ s of 6 repetitions \(min [0-9.]+, max [0-9.]+\), 3 ranks, time block 1: ",
                r"^B / A: [0-9.]+ \(B takes [0-9.]+% (less|more) time, (faster|slower)\)$",
                r"^Mann-Whitney U = [0-9.]+, p = [0-9.e-]+ \(two-sided\): (not )?significant at alpha = 0.05$"]
    lines = r.stdout.splitlines()
    if r.returncode != 0 or len(lines) != len(patterns) or not all(
            re.search(p, line) for p, line in zip(patterns, lines)):
        failures.append(f"two real runs: status {r.returncode}\n{r.stdout}{r.stderr}")

    # Blocked against plain: the same work, compared, and said to be so.
    r = compared(paths["a"], paths["blocked"])
    lines = r.stdout.splitlines()
    if r.returncode != 0 or len(lines) != len(patterns) + 1 or not re.search(r", 2 ranks, time block 4: ", lines[2]) or \
            lines[3] != "A and B ran the sweeps in groups of 1 and 4: the same work, figures of different kinds":
        failures.append(f"plain and blocked: status {r.returncode}\n{r.stdout}{r.stderr}")

    for name, why in (("grid", "the grids differ: [33, 17, 29] and [33, 17, 31]"),
                      ("sweeps", "the sweeps differ: 10 and 11"),
                      ("failed", "run B failed its verdict: FAIL (")):
        r = compared(paths["a"], paths[name])
        if r.returncode != 1 or r.stdout or not r.stderr.startswith("compare.py: refused: " + why):
            failures.append(f"{name}: status {r.returncode}\n{r.stdout}{r.stderr}")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
