"""The pictures of relaxbench-report, each drawn with matplotlib into an SVG
element to inline in the page: the repetitions and their spread, the time
of each rank by part, where each thread ran, and MFLOPS against workers."""
import io

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402 (the back end comes first)
from matplotlib.ticker import MaxNLocator  # noqa: E402

matplotlib.rcParams.update({
    "svg.fonttype": "none",     # text stays text: smaller, and found in the page
    "text.parse_math": False,   # a host name with '$' is a name, not a formula
    "font.size": 9,
    "axes.spines.top": False,
    "axes.spines.right": False,
    "axes.grid": True,
    "grid.color": "#dddddd",
    "axes.axisbelow": True,
})

# The parts of a rank's time per repetition, in the order they stack, and
# their colours (the page's legend uses the same).
TIME_PARTS = (("update", "#4c72b0"), ("copy", "#55a868"), ("halo_wait", "#dd8452"),
              ("chain_wait", "#c44e52"), ("thread_wait", "#8172b3"), ("other", "#937860"))
RUN_COLOURS = ("#4c72b0", "#dd8452", "#55a868", "#c44e52", "#8172b3", "#937860", "#da8bc3", "#8c8c8c")


def svg_of(figure):
    """The figure as an <svg> element, without the XML prolog a file has."""
    out = io.StringIO()
    figure.savefig(out, format="svg", bbox_inches="tight", metadata={"Date": None})
    plt.close(figure)
    text = out.getvalue()
    return text[text.index("<svg"):]


def mflops_of(run, seconds):
    inner = 1
    for extent in run["grid"]:
        inner *= extent - 2
    return 34.0 * inner * run["sweeps"] / seconds / 1e6 if seconds > 0 else 0.0


def repetitions_figure(run):
    """Each timed repetition's seconds in order, the median and the min-max band."""
    seconds = run["repetitions"]
    figure, axes = plt.subplots(figsize=(6.4, 2.1))
    order = range(1, len(seconds) + 1)
    axes.axhspan(run["seconds_min"], run["seconds_max"], color="#4c72b0", alpha=0.12, label="min to max")
    axes.axhline(run["seconds"], color="#4c72b0", linewidth=1.2, label=f"median {run['seconds']:.4g} s")
    axes.plot(order, seconds, "o", color="#4c72b0", markersize=5, label="a repetition")
    axes.set_xlabel("repetition")
    axes.set_ylabel("seconds")
    if len(seconds) <= 20:
        axes.set_xticks(list(order))
    axes.set_ylim(0, max(seconds) * 1.15)
    axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), frameon=False)
    return svg_of(figure)


def runs_spread_figure(labels, runs):
    """Several runs' repetitions as MFLOPS, a box and the points of each."""
    values = [[mflops_of(run, s) for s in run["repetitions"]] for run in runs]
    figure, axes = plt.subplots(figsize=(max(3.2, 0.9 * len(runs) + 1.6), 2.8))
    axes.boxplot(values, labels=labels, widths=0.5, showfliers=False,
                 medianprops={"color": "#222222"}, boxprops={"color": "#888888"},
                 whiskerprops={"color": "#888888"}, capprops={"color": "#888888"})
    for n, (points, colour) in enumerate(zip(values, _cycle(RUN_COLOURS, len(runs))), start=1):
        spread = [n + 0.12 * ((i % 5) - 2) / 2 for i in range(len(points))]
        axes.plot(spread, points, "o", color=colour, markersize=4, alpha=0.8)
    axes.set_ylabel("MFLOPS of a repetition")
    axes.set_ylim(bottom=0)
    axes.grid(axis="x", visible=False)
    return svg_of(figure)


def breakdown_figure(run):
    """Each rank's seconds per repetition, stacked by part."""
    ranks = run["rank_times"]
    parts = [(name, colour) for name, colour in TIME_PARTS if any(name in r for r in ranks)]
    figure, axes = plt.subplots(figsize=(6.4, 0.6 + 0.32 * len(ranks)))
    rows = list(range(len(ranks)))
    left = [0.0] * len(ranks)
    shown = []
    for name, colour in parts:
        widths = [r.get(name, 0.0) for r in ranks]
        shown.append(axes.barh(rows, widths, left=left, height=0.7, color=colour, label=name))
        left = [a + b for a, b in zip(left, widths)]
    if any("total" in r for r in ranks):
        shown += axes.plot([r.get("total", float("nan")) for r in ranks], rows, "|", color="#222222",
                           markersize=14, markeredgewidth=1.5, label="total")
    axes.set_yticks(rows, [f"rank {r['rank']}" for r in ranks])
    axes.invert_yaxis()
    axes.set_xlabel("seconds per repetition")
    axes.grid(axis="y", visible=False)
    axes.legend(handles=shown, loc="upper left", bbox_to_anchor=(1.01, 1.0), frameon=False)
    return svg_of(figure)


def placement_figure(run):
    """Which processor each thread ran on at the start and at the end of the sweeps."""
    threads = run["placement"]
    hosts = list(dict.fromkeys(p["host"] for p in threads))
    colour_of = dict(zip(hosts, _cycle(RUN_COLOURS, len(hosts))))
    figure, axes = plt.subplots(figsize=(6.4, 0.7 + 0.22 * len(threads)))
    for row, p in enumerate(threads):
        colour = colour_of[p["host"]]
        first, last = p["cpu_first"], p["cpu_last"]
        if first is not None and last is not None and first != last:
            axes.annotate("", xy=(last, row), xytext=(first, row),
                          arrowprops={"arrowstyle": "->", "color": colour})
        if first is not None:
            axes.plot([first], [row], "o", color=colour, markersize=6)
        if last is not None and last != first:
            axes.plot([last], [row], "s", color=colour, markersize=5, markerfacecolor="white")
    axes.set_yticks(range(len(threads)), [f"rank {p['rank']} thread {p['thread']}" for p in threads])
    axes.set_xlabel("processor (circle: at the start; square: at the end, where it moved)")
    cpus = [c for p in threads for c in (p["cpu_first"], p["cpu_last"]) if c is not None]
    if cpus:
        axes.set_xlim(min(cpus) - 0.7, max(cpus) + 0.7)
        if max(cpus) - min(cpus) <= 24:
            axes.set_xticks(range(min(cpus), max(cpus) + 1))
        else:
            axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    axes.set_ylim(len(threads) - 0.5, -0.5)
    if len(hosts) > 1:
        for host in hosts:
            axes.plot([], [], "o", color=colour_of[host], label=host)
        axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), frameon=False, title="host")
    return svg_of(figure)


def scaling_figure(points):
    """MFLOPS against ranks x threads: the median with min-max bars, the ideal
    line from the fewest workers and, where given, the streaming bound.
    points: (label, workers, run, bound MFLOPS or None), sorted by workers."""
    figure, axes = plt.subplots(figsize=(6.4, 3.6))
    workers = [w for _, w, _, _ in points]
    medians = [run["mflops"] for _, _, run, _ in points]
    below = [run["mflops"] - run["mflops_min"] for _, _, run, _ in points]
    above = [run["mflops_max"] - run["mflops"] for _, _, run, _ in points]
    first = points[0]
    per_worker = first[2]["mflops"] / first[1]
    ideal = sorted(set([0] + workers))
    axes.plot(ideal, [per_worker * w for w in ideal], "--", color="#888888", linewidth=1,
              label=f"ideal: {per_worker:.4g} MFLOPS a worker")
    bounds = [(w, b) for _, w, _, b in points if b is not None]
    if bounds:
        axes.plot([w for w, _ in bounds], [b for _, b in bounds], "^:", color="#c44e52",
                  markersize=5, label="streaming bound")
    axes.errorbar(workers, medians, yerr=[below, above], fmt="o", color="#4c72b0", ecolor="#4c72b0",
                  capsize=3, markersize=5, label="median, min to max")
    # Runs of the same number of workers are labelled on alternate sides.
    seen = {}
    for label, w, run, _ in points:
        side = seen.get(w, 0)
        seen[w] = side + 1
        axes.annotate(label, (w, run["mflops"]), textcoords="offset points",
                      xytext=(8 if side % 2 == 0 else -8, 10 * (side // 2) - 3),
                      ha="left" if side % 2 == 0 else "right", fontsize=8)
    axes.set_xlabel("workers (ranks x threads)")
    axes.set_ylabel("MFLOPS")
    axes.set_xlim(0, max(workers) * 1.12 + 0.5)
    axes.set_ylim(bottom=0)
    axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), frameon=False)
    return svg_of(figure)


def _cycle(colours, count):
    return [colours[i % len(colours)] for i in range(count)]
