"""The scaling script's plot: MFLOPS against cores on log-log axes, one
panel a grid, with min-max bars, the ideal line of one core's median
times the cores, runs of one core count set a little apart, and the
ranks x threads labels spread so that none covers another."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FixedLocator, FuncFormatter, LogLocator, NullLocator, ScalarFormatter  # noqa: E402

# (what, colour, marker, line) of each series; the legend lists them in this order.
SERIES = {
    "ideal": ("ideal: one core's median x cores", "0.55", None, ":"),
    "flat": ("ranks of one thread", "tab:blue", "o", "-"),
    "flat_stream": ("their streaming pass (the bound)", "tab:blue", "o", "--"),
    "hybrid": ("ranks x threads", "tab:orange", "s", ""),
    "hybrid_stream": ("the streaming pass of ranks x threads", "tab:orange", "s", ""),
    "blocked": ("blocked sweeps (T)", "tab:green", "^", ""),
}
LABEL_GAP = 13  # pixels between two labels' centres
LABEL_OFFSET = 22  # pixels from a column of points to its labels
DODGE = 0.1  # octaves between two runs of one core count


def dodged(rows):
    """Each row's x: its cores, for the plain ranks of one thread, whose line it is; the others of that
    count a little to the right, the slower nearer, so that leader lines to labels in the order of the
    figures do not cross."""
    columns = {}
    for r in rows:
        if r["threads"] == 1 and r["time_block"] == 1:
            r["x"] = r["cores"]
        else:
            columns.setdefault(r["cores"], []).append(r)
    for column in columns.values():
        for i, r in enumerate(sorted(column, key=lambda r: r["mflops"]), start=1):
            r["x"] = r["cores"] * 2 ** (i * DODGE)


def series(ax, rows, key, kind):
    if not rows:
        return
    what, colour, marker, line = SERIES[kind]
    stream = kind.endswith("stream")
    ax.errorbar([r["x"] for r in rows], [r[key] for r in rows],
                yerr=[[r[key] - r[key + "_min"] for r in rows], [r[key + "_max"] - r[key] for r in rows]],
                color=colour, marker=marker, linestyle=line or "none", capsize=3, label=what,
                markerfacecolor="white" if stream else colour, linewidth=1 if stream else 1.8)


def spread(positions, gap, low, high):
    """positions (pixels, sorted) moved apart by at least gap, kept within [low, high] where they fit."""
    placed = []
    for p in positions:
        placed.append(max(p, placed[-1] + gap) if placed else max(p, low))
    overflow = placed[-1] - high if placed else 0
    if overflow > 0:
        placed[-1] -= overflow
        for i in range(len(placed) - 2, -1, -1):  # pushed down from the top, keeping the gaps
            placed[i] = min(placed[i], placed[i + 1] - gap)
    return placed


def labels(ax, points, leftmost):
    """Each (cores, x, y, text) written beside its column with a leader line, no two on one another:
    the leftmost column's to its left, every other's to its right."""
    to_pixels, to_data = ax.transData, ax.transData.inverted()
    bottom, top = ax.bbox.y0 + 8, ax.bbox.y1 - 8
    columns = {}
    for cores, x, y, text in points:
        columns.setdefault(cores, []).append((to_pixels.transform((x, y))[1], x, y, text))
    for cores, column in columns.items():
        column.sort()
        heights = spread([p for p, _, _, _ in column], LABEL_GAP, bottom, top)
        left = cores == leftmost
        if left:  # left of the column's own point, which the dodged ones are right of
            side = to_pixels.transform((cores, 1))[0] - LABEL_OFFSET
        else:
            side = max(to_pixels.transform((x, y))[0] for _, x, y, _ in column) + LABEL_OFFSET
        for (_, x, y, text), height in zip(column, heights):
            ax.annotate(text, xy=(x, y), xytext=to_data.transform((side, height)), textcoords="data", fontsize=8,
                        va="center", ha="right" if left else "left",
                        arrowprops={"arrowstyle": "-", "color": "0.6", "linewidth": 0.7, "shrinkA": 1, "shrinkB": 3})


def panel(ax, rows, grid, sweeps, cores):
    """The grid's series; returns the points to label."""
    mine = [r for r in rows if r["grid"] == grid]
    dodged(mine)
    flat = [r for r in mine if r["threads"] == 1 and r["time_block"] == 1]
    hybrid = [r for r in mine if r["threads"] > 1 and r["time_block"] == 1]
    blocked = [r for r in mine if r["time_block"] > 1]
    one = next((r["mflops"] for r in flat if r["cores"] == 1), None)
    if one:
        what, colour, _, line = SERIES["ideal"]
        ax.plot([1, cores], [one, one * cores], color=colour, linestyle=line, label=what)
    series(ax, flat, "mflops", "flat")
    series(ax, flat, "stream", "flat_stream")
    series(ax, hybrid, "mflops", "hybrid")
    series(ax, hybrid, "stream", "hybrid_stream")
    series(ax, blocked, "mflops", "blocked")
    ax.set_title(f"{grid}, {sweeps} sweeps")
    ax.set_xlabel("cores (ranks x threads)")
    ax.set_ylabel("MFLOPS, wall-clock (all ranks together)")
    ax.set_xscale("log", base=2)
    ax.set_yscale("log")
    ax.xaxis.set_major_locator(FixedLocator(sorted({r["cores"] for r in mine})))
    ax.xaxis.set_minor_locator(NullLocator())
    ax.xaxis.set_major_formatter(ScalarFormatter())
    ax.yaxis.set_major_locator(LogLocator(subs=(1, 2, 5)))
    ax.yaxis.set_minor_locator(NullLocator())
    ax.yaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:,.0f}"))
    ax.grid(True, which="both", alpha=0.3)
    # Room on both sides for the labels of the first and the last column.
    last = sum(1 for r in hybrid + blocked if r["cores"] == cores)
    ax.set_xlim(0.45, cores * 2 ** (DODGE * last + 1.1))
    return [(r["cores"], r["x"], r["mflops"], f"{r['ranks']}x{r['threads']}") for r in hybrid] + \
        [(r["cores"], r["x"], r["mflops"], f"{r['ranks']}x{r['threads']} T={r['time_block']}") for r in blocked]


def draw(rows, grids, cores, title, path):
    figure, axes = plt.subplots(1, len(grids), figsize=(7 * len(grids), 6.5), squeeze=False)
    axes = axes[0]
    points = [panel(ax, rows, grid, sweeps, cores) for ax, (grid, sweeps) in zip(axes, grids)]
    # One legend for both panels, below them, where it covers no data.
    handles = {}
    for ax in axes:
        for handle, label in zip(*ax.get_legend_handles_labels()):
            handles.setdefault(label, handle)
    figure.suptitle(title)
    figure.legend(handles.values(), handles.keys(), loc="lower center", ncol=3, frameon=False)
    figure.tight_layout(rect=(0, 0.1, 1, 0.96))
    # After the layout, which moves the axes, as the labels are placed in pixels.
    figure.canvas.draw()
    for ax, these in zip(axes, points):
        labels(ax, these, leftmost=1)
    figure.savefig(path, dpi=100)
    plt.close(figure)


def draw_model(data, grid, path):
    """bench/scaling_model.sh's efficiencies (its table in the file data) against ranks."""
    rows = [line.split() for line in open(data) if line.strip() and not line.startswith("#")]
    figure, ax = plt.subplots(figsize=(9, 6))
    ranks = [int(r[0]) for r in rows]
    ax.plot([ranks[0], ranks[-1]], [1, 1], color=SERIES["ideal"][1], linestyle=":", label="ideal")
    for column, name, marker in ((1, "1d", "o"), (2, "2d", "s")):
        points = [(int(r[0]), float(r[column])) for r in rows if r[column] != "-"]
        ax.plot(*zip(*points), marker=marker, linewidth=1.8, label=name)
    ax.set_xscale("log")
    ax.set_ylim(0, 1.1)
    ax.set_title(f"relaxbench-mpi, {grid}: modelled efficiency")
    ax.set_xlabel("ranks")
    ax.set_ylabel("efficiency (one rank's time over P times that of P ranks)")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="lower left")
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


if __name__ == "__main__":
    import sys

    draw_model(*sys.argv[1:4])  # DATA GRID PNG, for bench/scaling_model.sh
