#!/usr/bin/env python3
"""relaxbench-compare on real runs of relaxbench-mpi through the launcher:
runs of other ranks, threads and time block named and compared in every
format, runs of other answers refused, files that are not reports, and a
Python without scipy."""
import csv
import json
import os
import statistics
import subprocess
import sys
import tempfile

from scipy.stats import mannwhitneyu

mpiexec, program, compare = sys.argv[1:4]
environment = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
                   ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1")
environment.pop("OMP_NUM_THREADS", None)
failures = []


def check(ok, what, r):
    if not ok:
        failures.append(f"{what}: status {r.returncode}\n--- stdout\n{r.stdout}--- stderr\n{r.stderr}")


def run(path, ranks, options, extra=None, status=0):
    with open(path, "w") as out:
        r = subprocess.run([mpiexec, "--oversubscribe", "--quiet", "-n", str(ranks), program, "--json", "--repeat",
                            "3"] + options, env=dict(environment, **(extra or {})), stdout=out,
                           stderr=subprocess.DEVNULL, timeout=120)
    if r.returncode != status:
        sys.exit(f"{r.args}: status {r.returncode}")


def compared(*args, env=None):
    return subprocess.run([sys.executable, compare] + list(args), capture_output=True, text=True, timeout=60,
                          env=env)


def table_rows(lines, separator):
    return [[c.strip() for c in row[1:-1]] for row in csv.reader(lines, delimiter=separator)]


with tempfile.TemporaryDirectory() as d:
    path = {name: os.path.join(d, name + ".json")
            for name in ("a", "ranks", "threads", "blocked", "grid", "failed", "steady", "unsteady")}
    small = ["--grid", "33x17x29", "--sweeps", "10"]
    run(path["a"], 2, small)
    run(path["ranks"], 3, small)
    run(path["threads"], 2, small + ["--threads", "2"])
    run(path["blocked"], 2, small + ["--time-block", "4"])
    run(path["grid"], 2, ["--grid", "33x17x31", "--sweeps", "10"])
    run(path["failed"], 2, small, {"RELAXBENCH_MPI_TEST_FLIP": "3"}, status=3)
    report = {name: json.load(open(p)) for name, p in path.items() if name not in ("steady", "unsteady")}
    # A real run as the noise check found it steady, and as it found it not:
    # whichever a loaded machine made of it.
    with open(path["steady"], "w") as f:
        json.dump(dict(report["a"], steady=True, unsteady_reasons=[]), f)
    with open(path["unsteady"], "w") as f:
        json.dump(dict(report["a"], steady=False, unsteady_reasons=["the machine was loaded"]), f)

    four = [path[n] for n in ("a", "ranks", "threads", "blocked")]
    first = report["a"]

    # Text: what is shared and what differs above the table, one row a run.
    r = compared(*four)
    lines = r.stdout.splitlines()
    named = ["different ranks: 2 in runs 1, 3, 4; 3 in run 2",
             "different threads: 1 in runs 1, 2, 4; 2 in run 3",
             "different time block: 1 in runs 1, 2, 3; 4 in run 4"]
    check(r.returncode == 0 and not r.stderr and lines[0].startswith("the same in every run: grid 33x17x29; sweeps 10;")
          and f"gosa {first['gosa_bits']}; checksum {first['checksum']}" in lines[0]
          and all(n in lines for n in named)
          and [line.split()[0] for line in lines if line.endswith(".json")] == ["1", "2", "3", "4"]
          and all(line.endswith(p) for line, p in zip([x for x in lines if x.endswith(".json")], four)),
          "four real runs, as text", r)

    # CSV: every configuration and figure in a column, the differences on standard error.
    r = compared("--format", "csv", *four)
    rows = list(csv.DictReader(r.stdout.splitlines()))
    ok = r.returncode == 0 and len(rows) == 4 and all(n in r.stderr for n in named)
    for row, p, name in zip(rows, four, ("a", "ranks", "threads", "blocked")) if ok else ():
        seconds = report[name]["repetitions"]
        expected_p = "" if name == "a" else mannwhitneyu(seconds, first["repetitions"], alternative="two-sided").pvalue
        ok = ok and row["file"] == p and row["threads"] == str(report[name]["threads"]) \
            and float(row["seconds"]) == report[name]["seconds"] and float(row["seconds_min"]) == min(seconds) \
            and float(row["seconds_max"]) == max(seconds) \
            and abs(float(row["seconds_cv"]) - statistics.stdev(seconds) / statistics.mean(seconds)) < 1e-9 \
            and abs(float(row["mflops_ratio"]) - report[name]["mflops"] / first["mflops"]) < 1e-9 \
            and (row["p_value"] == expected_p if name == "a" else abs(float(row["p_value"]) - expected_p) < 1e-12)
    check(ok, "four real runs, as CSV", r)

    # Markdown: a table the csv module reads, the same figures.
    r = compared("--format", "markdown", *four)
    table = table_rows([x for x in r.stdout.splitlines() if x.startswith("|")], "|")
    header = table[0] if table else []
    check(r.returncode == 0 and len(table) == 6 and set(table[1]) == {"---"}
          and header[:3] == ["run", "ranks", "threads"] and "p" in header and header[-1] == "file"
          and [row[header.index("median s")] for row in table[2:]] == [
              "%.6f" % report[n]["seconds"] for n in ("a", "ranks", "threads", "blocked")]
          and [row[-1] for row in table[2:]] == four
          and all(f"- {n}" in r.stdout.splitlines() for n in named),
          "four real runs, as Markdown", r)

    # Other answers, or a failed verdict: refused, unless asked for.
    for name, why in (("grid", f"refused: run 2 ({path['grid']}) has another answer than run 1 ({path['a']})"),
                      ("failed", f"refused: run 2 ({path['failed']}) failed its verdict: FAIL (")):
        r = compared(path["a"], path[name])
        check(r.returncode == 2 and not r.stdout and len(r.stderr.splitlines()) == 1
              and r.stderr.startswith("relaxbench-compare: " + why), f"{name}: refused", r)
    r = compared("--allow-different-answers", path["a"], path["grid"])
    check(r.returncode == 0 and "different grid: 33x17x29 in run 1; 33x17x31 in run 2" in r.stdout.splitlines()
          and f"different gosa: {first['gosa_bits']} in run 1; {report['grid']['gosa_bits']} in run 2"
          in r.stdout.splitlines(), "grid: compared when asked", r)

    # An unsteady run is marked.
    r = compared("--format", "csv", path["steady"], path["unsteady"])
    rows = list(csv.DictReader(r.stdout.splitlines()))
    check(r.returncode == 0 and [row["note"] for row in rows] == ["", "unsteady: the machine was loaded"],
          "unsteady: marked", r)

    # Files that are not reports: one line naming the file, status 2.
    broken = {"empty": "", "text": "relaxbench-mpi: not a report\n", "array": "[1, 2]",
              "no_checksum": json.dumps({k: v for k, v in first.items() if k != "checksum"}),
              "no_repetitions": json.dumps(dict(first, repetitions=[])),
              "bad_bytes": b"\xff\xfe{".decode("latin-1")}
    for name, content in broken.items():
        with open(os.path.join(d, name), "w", encoding="latin-1") as f:
            f.write(content)
    for name in list(broken) + ["missing"]:
        p = os.path.join(d, name)
        r = compared(path["a"], p)
        check(r.returncode == 2 and not r.stdout and len(r.stderr.splitlines()) == 1
              and r.stderr.startswith(f"relaxbench-compare: {p}: "), f"not a report: {name}", r)

    # Without scipy: a stub in front of it that fails to import as a missing module does.
    stub = os.path.join(d, "stub")
    os.makedirs(os.path.join(stub, "scipy"))
    with open(os.path.join(stub, "scipy", "__init__.py"), "w") as f:
        f.write("raise ModuleNotFoundError(\"No module named 'scipy'\", name='scipy')\n")
    hidden = dict(os.environ, PYTHONPATH=stub)
    probe = subprocess.run([sys.executable, "-c", "import scipy.stats"], env=hidden, capture_output=True)
    r = compared(path["a"], path["ranks"], env=hidden)
    header = next((x.split() for x in r.stdout.splitlines() if x.startswith("run ")), [])
    check(probe.returncode != 0 and r.returncode == 0 and len(r.stderr.splitlines()) == 1
          and "python3-scipy" in r.stderr and header[:3] == ["run", "ranks", "threads"] and "p" not in header
          and sum(x.endswith(".json") for x in r.stdout.splitlines()) == 2, "without scipy", r)
    r = compared("--help", env=hidden)
    check(r.returncode == 0 and r.stdout.startswith("usage: relaxbench-compare") and not r.stderr,
          "--help without scipy", r)

    # As a user starts it: by its own first line, whichever python3 that finds.
    r = subprocess.run([compare, "--help"], capture_output=True, text=True, timeout=60)
    check(r.returncode == 0 and "--allow-different-answers" in r.stdout, "started by its #! line", r)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
