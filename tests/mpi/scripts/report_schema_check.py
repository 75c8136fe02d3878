#!/usr/bin/env python3
"""relaxbench-mpi's JSON reports, from real runs through the launcher,
against the schema kept in the repository; and every key of the schema
documented in docs/report-format.md; and that the figures add up: the
parts of every rank's repetition to its total, the spread and the
steadiness as documented."""
import json
import os
import re
import subprocess
import sys
import tempfile

import jsonschema

mpiexec, program, schema_path, document_path = sys.argv[1:5]

environment = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
                   ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1")
environment.pop("OMP_NUM_THREADS", None)

small = ["--grid", "33x17x29", "--sweeps", "3", "--repeat", "2"]
runs = [
    ("unverified", 2, small, {}, 0),
    ("verified with threads in 2d", 4, small + ["--verify", "--threads", "2", "--decomposition", "2d"], {}, 0),
    ("failed", 3, small, {"RELAXBENCH_MPI_TEST_FLIP": "1"}, 3),
    ("the default problem", 2, ["--repeat", "1"], {}, 0),
    ("blocked, verified", 2, small + ["--verify", "--threads", "2", "--time-block", "2"], {}, 0),
    ("without the bound", 2, small + ["--no-bound"], {}, 0),
    ("one rank of two threads, alone", 1, small + ["--threads", "2"], {}, 0),
    ("blocked, one rank of two threads", 1, small + ["--threads", "2", "--time-block", "2"], {}, 0),
]

# The program under a name that is not UTF-8 and holds C1 controls (CSI
# and NEL) and U+202E: the report is UTF-8 all the same, each stray byte
# escaped by its value.
odd_directory = tempfile.TemporaryDirectory()
odd_name = os.path.join(os.fsencode(odd_directory.name), b"rb\xff\x9b\xc2\x85\xe2\x80\xae")
os.symlink(os.path.abspath(program), odd_name)
runs.append(("a program name outside UTF-8", 2, small, {}, 0, odd_name))

PARTS = ("update", "copy", "halo_wait", "chain_wait", "thread_wait", "other")


def close(a, b):
    """Equal but for the report's nine significant digits."""
    return abs(a - b) <= 1e-7 * max(abs(a), abs(b)) + 1e-12


def figure_problems(report):
    """What does not add up: every rank's parts to its total, rank 0's total
    to the mean of its repetitions; the spread and steadiness as defined."""
    problems = []
    for t in report["rank_times"]:
        if not close(sum(t[p] for p in PARTS), t["total"]):
            problems.append(f"rank {t['rank']}: the parts add up to {sum(t[p] for p in PARTS)}, not {t['total']}")
    seconds = report["repetitions"]
    mean = sum(seconds) / len(seconds)
    # Its parts, read on the threads' clock, may pass the repetition's (by
    # as much as a thread was held up reading it), and the total is then
    # their sum: never less than the repetition.
    if report["rank_times"][0]["total"] < mean * (1 - 1e-6):
        problems.append(f"rank 0's total {report['rank_times'][0]['total']} is not its repetitions' mean {mean}")
    if len(seconds) == 1:
        if report["seconds_stddev"] is not None or report["seconds_cv"] is not None:
            problems.append("one repetition has a spread")
    else:
        stddev = (sum((s - mean) ** 2 for s in seconds) / (len(seconds) - 1)) ** 0.5
        if not close(report["seconds_stddev"], stddev) or not close(report["seconds_cv"], stddev / mean):
            problems.append(f"the spread {report['seconds_stddev']}, {report['seconds_cv']} is not the sample's")
    if report["steady"] != (report["unsteady_reasons"] == []):
        problems.append(f"steady is {report['steady']} with reasons {report['unsteady_reasons']}")
    return problems


with open(schema_path) as f:
    schema = json.load(f)
validator = jsonschema.Draft7Validator(schema)
failures = 0
for name, ranks, options, extra, status, *named in runs:
    command = [mpiexec, "--oversubscribe", "--quiet", "-n", str(ranks), named[0] if named else program, "--json"]
    result = subprocess.run(command + options, env=dict(environment, **extra), capture_output=True, timeout=120)
    if result.returncode != status:
        print(f"{name}: status {result.returncode}, not {status}: {result.stderr}")
        failures += 1
        continue
    report = json.loads(result.stdout.decode("utf-8"))
    errors = sorted(validator.iter_errors(report), key=lambda e: list(e.path))
    for e in errors:
        print(f"{name}: {'/'.join(map(str, e.path))}: {e.message}")
    failures += len(errors)
    # The bound is there unless --no-bound asked for none.
    if (report["bound"] is None) != ("--no-bound" in options):
        print(f"{name}: bound is {report['bound']!r}")
        failures += 1
    if not errors:
        for problem in figure_problems(report):
            print(f"{name}: {problem}")
            failures += 1
    if named and report["command_line"][0] != os.path.join(odd_directory.name, "rb\u00ff\u009b\u0085\u202e"):
        print(f"{name}: command_line[0] is {report['command_line'][0]!r}")
        failures += 1

# The schema's keys, at every level, each in the report's document as `key`.
def keys(node):
    if isinstance(node, dict):
        for key, value in node.get("properties", {}).items():
            yield key
            yield from keys(value)
        for value in node.get("definitions", {}).values():
            yield from keys(value)
        if "items" in node:
            yield from keys(node["items"])

with open(document_path) as f:
    document = f.read()
for key in sorted(set(keys(schema))):
    if f"`{key}`" not in document:
        print(f"{document_path}: the key `{key}` is not documented")
        failures += 1

sys.exit(1 if failures else 0)
