#!/usr/bin/env python3
"""Compares two relaxbench-mpi --json reports: their median seconds, the
ratio, and whether the repetitions differ significantly (a two-sided
Mann-Whitney U test, scipy's). Refuses two runs of different grids or
sweeps, of different answers, or either of them failed: they do not
measure the same work.

usage: bench/compare.py A.json B.json [--alpha 0.05]

Exit status: 0 compared, 1 refused, 2 a report that cannot be read."""
import argparse
import json
import statistics
import sys

from scipy.stats import mannwhitneyu


def load(path):
    try:
        with open(path) as f:
            report = json.load(f)
        for key in ("grid", "sweeps", "gosa_bits", "checksum", "result", "repetitions"):
            if key not in report:
                raise ValueError(f"no key {key!r} (a report of schema 1 or later is needed)")
        if not report["repetitions"]:
            raise ValueError("no repetitions")
        return report
    except (OSError, ValueError) as error:
        print(f"compare.py: {path}: {error}", file=sys.stderr)
        sys.exit(2)


def timeBlockOf(report):
    # Reports from before the blocked sweeps ran the plain ones.
    return report.get("time_block", 1)


def refusal(a, b):
    for name, report in (("A", a), ("B", b)):
        if report["result"].startswith("FAIL"):
            return f"run {name} failed its verdict: {report['result']}"
    if a["grid"] != b["grid"]:
        return f"the grids differ: {a['grid']} and {b['grid']}"
    if a["sweeps"] != b["sweeps"]:
        return f"the sweeps differ: {a['sweeps']} and {b['sweeps']}"
    if (a["gosa_bits"], a["checksum"]) != (b["gosa_bits"], b["checksum"]):
        return (f"the results differ: gosa {a['gosa_bits']}, checksum {a['checksum']} and "
                f"gosa {b['gosa_bits']}, checksum {b['checksum']}")
    return None


def main():
    parser = argparse.ArgumentParser(description="Compares two relaxbench-mpi --json reports.")
    parser.add_argument("a", metavar="A.json")
    parser.add_argument("b", metavar="B.json")
    parser.add_argument("--alpha", type=float, default=0.05, help="significance level (default 0.05)")
    args = parser.parse_args()
    a, b = load(args.a), load(args.b)
    why = refusal(a, b)
    if why:
        print(f"compare.py: refused: {why}", file=sys.stderr)
        return 1

    grid = "x".join(map(str, a["grid"]))
    print(f"grid {grid}, {a['sweeps']} sweeps, gosa {a['gosa_bits']}, checksum {a['checksum']}")
    medians = {}
    for name, path, report in (("A", args.a, a), ("B", args.b, b)):
        seconds = report["repetitions"]
        medians[name] = statistics.median(seconds)
        print(f"{name}: median {medians[name]:.6f} s of {len(seconds)} repetitions "
              f"(min {min(seconds):.6f}, max {max(seconds):.6f}), {report['ranks']} ranks, "
              f"time block {timeBlockOf(report)}: {path}")
    if timeBlockOf(a) != timeBlockOf(b):
        # The same arithmetic in another order: a gain of the blocking, not
        # two machines' figures.
        print(f"A and B ran the sweeps in groups of {timeBlockOf(a)} and {timeBlockOf(b)}: "
              "the same work, figures of different kinds")
    ratio = medians["B"] / medians["A"]
    faster = "faster" if ratio < 1 else "slower"
    print(f"B / A: {ratio:.4f} (B takes {abs(ratio - 1) * 100:.1f}% {'less' if ratio < 1 else 'more'} time, "
          f"{faster})")
    test = mannwhitneyu(a["repetitions"], b["repetitions"], alternative="two-sided")
    verdict = "significant" if test.pvalue < args.alpha else "not significant"
    print(f"Mann-Whitney U = {test.statistic:g}, p = {test.pvalue:.4g} (two-sided): {verdict} at "
          f"alpha = {args.alpha:g}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
