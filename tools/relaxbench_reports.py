"""Reading relaxbench-mpi --json reports: load and check one, and name its
configuration, for the tools that compare and show runs."""
import json
import statistics


class ReportError(Exception):
    """A file that is not a report; its message is one line naming the file."""


# The keys every tool reads, and the type each must have.
_REQUIRED = {
    "grid": list, "sweeps": int, "ranks": int, "threads": int, "seconds": (int, float),
    "mflops": (int, float), "repetitions": list, "gosa_bits": str, "checksum": str, "result": str,
}


def load(path):
    """The report in the file at path, checked, or ReportError."""
    try:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
    except OSError as error:
        raise ReportError(f"{path}: {error.strerror or error}") from None
    except ValueError as error:  # bad JSON or bad UTF-8
        raise ReportError(f"{path}: not JSON ({error})") from None
    if not isinstance(report, dict):
        raise ReportError(f"{path}: not a relaxbench-mpi --json report (not a JSON object)")
    for key, kind in _REQUIRED.items():
        if key not in report:
            raise ReportError(f"{path}: not a relaxbench-mpi --json report (no key {key!r})")
        if not isinstance(report[key], kind) or isinstance(report[key], bool):
            raise ReportError(f"{path}: not a relaxbench-mpi --json report (the key {key!r} has the wrong type)")
    seconds = report["repetitions"]
    if not seconds or not all(isinstance(s, (int, float)) and not isinstance(s, bool) and s > 0 for s in seconds):
        raise ReportError(f"{path}: its repetitions are not a list of positive seconds")
    if report["seconds"] <= 0 or report["mflops"] <= 0:
        raise ReportError(f"{path}: its seconds or MFLOPS are not positive")
    return report


def time_block(report):
    # Reports from before the blocked sweeps ran the plain ones.
    return report.get("time_block", 1)


def repetition_mflops(report):
    """Each repetition's MFLOPS: the work is the same in each, so the median's
    MFLOPS scale by the median's seconds over the repetition's."""
    return [report["mflops"] * report["seconds"] / s for s in report["repetitions"]]


def coefficient_of_variation(values):
    """The sample standard deviation over the mean, None for one value."""
    return statistics.stdev(values) / statistics.mean(values) if len(values) > 1 else None


def _hosts(report):
    names = [h.get("name", "?") for h in report.get("host_list", [])]
    return ",".join(names) if names else str(report.get("hosts", "?"))


def _cpus(report):
    models = sorted({h["cpu"] for h in report.get("host_list", []) if h.get("cpu")})
    return " + ".join(models) if models else report.get("cpu", "?")


def _decomposition(report):
    kind = report.get("decomposition", "?")
    split = report.get("rank_grid")
    return f"{kind} {split[0]}x{split[1]}" if split else kind


def _compiler(report):
    return " ".join(p for p in (report.get("compiler", "?"), report.get("compiler_flags")) if p)


# What a run was: (key, label, its value as text), in the order a reader
# wants them; the answer last.
CONFIGURATION = (
    ("grid", "grid", lambda r: "x".join(map(str, r["grid"]))),
    ("sweeps", "sweeps", lambda r: str(r["sweeps"])),
    ("kernel", "kernel", lambda r: r.get("kernel", "?")),
    ("ranks", "ranks", lambda r: str(r["ranks"])),
    ("threads", "threads", lambda r: str(r["threads"])),
    ("hosts", "hosts", _hosts),
    ("cpu", "CPU", _cpus),
    ("time_block", "time block", lambda r: str(time_block(r))),
    ("block_rows", "tile rows", lambda r: str(r.get("block_rows", 0))),
    ("decomposition", "decomposition", _decomposition),
    ("compiler", "compiler", _compiler),
    ("mpi_library", "MPI", lambda r: r.get("mpi_library", "?")),
    ("revision", "revision", lambda r: r.get("revision", "?")),
    ("gosa_bits", "gosa", lambda r: r["gosa_bits"]),
    ("checksum", "checksum", lambda r: r["checksum"]),
)


def configuration(report):
    """The run's configuration: {key: value as text}, in CONFIGURATION's order."""
    return {key: value(report) for key, _, value in CONFIGURATION}
