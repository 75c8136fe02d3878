#!/usr/bin/env python3
"""relaxbench-report's page of real relaxbench-mpi runs, opened in headless
Chromium: it loads without a console message (the page runs no script, so
any message is a refused fetch or script), its screenshot is not blank, and
its figures and numbers are there. Also: the keys newer reports carry, and
outside text that must stay text."""
import copy
import html.parser
import json
import os
import subprocess
import sys
import tempfile

import matplotlib.image

mpiexec, program, tool, chromium = sys.argv[1:5]
environment = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
                   ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1")
environment.pop("OMP_NUM_THREADS", None)
failures = []


def run(ranks, threads):
    r = subprocess.run([mpiexec, "--oversubscribe", "--quiet", "-n", str(ranks), program, "--json",
                        "--threads", str(threads), "--grid", "33x17x29", "--sweeps", "10", "--repeat", "5",
                        "--warmup", "0"], env=environment, capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        sys.exit(f"relaxbench-mpi {ranks}x{threads} ended with {r.returncode}:\n{r.stderr}")
    return json.loads(r.stdout)


def report_page(directory, name, runs):
    paths = []
    for n, report in enumerate(runs):
        paths.append(os.path.join(directory, f"{name}-{n}.json"))
        with open(paths[-1], "w") as f:
            json.dump(report, f)
    page = os.path.join(directory, name + ".html")
    r = subprocess.run([sys.executable, tool, "-o", page] + paths, capture_output=True, text=True, timeout=300)
    if r.returncode != 0 or r.stdout or r.stderr:
        failures.append(f"{name}: relaxbench-report ended with {r.returncode}:\n{r.stdout}{r.stderr}")
        return None
    return page


def browse(directory, page, *how):
    """Chromium's standard output and its console lines for the page."""
    r = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        f"--user-data-dir={directory}/profile-{os.path.basename(page)}", "--enable-logging=stderr",
                        "--v=0", "--window-size=1100,2400", *how, "file://" + page],
                       capture_output=True, text=True, timeout=300)
    return r.stdout, [line for line in r.stderr.splitlines() if ":CONSOLE" in line]


class Elements(html.parser.HTMLParser):
    """The tags of a page, every attribute that could fetch something, and
    the text a reader sees (not the style sheet's)."""

    def __init__(self):
        super().__init__()
        self.tags, self.links, self.text = [], [], []

    def handle_starttag(self, tag, attributes):
        self.tags.append(tag)
        self.links += [value for name, value in attributes if name in ("src", "href", "xlink:href", "data")
                       and not (value or "").startswith("#")]

    def handle_data(self, data):
        if self.lasttag != "style":
            self.text.append(data)


def parsed(markup):
    elements = Elements()
    elements.feed(markup)
    return elements


def blank(png):
    pixels = matplotlib.image.imread(png)[:, :, :3].reshape(-1, 3)
    colours = {tuple(p) for p in pixels[::7]}
    inked = (pixels.sum(axis=1) < 2.9).mean()
    return len(colours) < 20 or inked < 0.02


def with_newer_keys(report):
    r = copy.deepcopy(report)
    r.update({"bound": {"bytes_per_sweep": 123456, "sweeps_gb_per_s": 2.0, "pass_gb_per_s": 8.0, "fraction": 0.25,
                        "level": "memory", "seconds": 0.01},
              "seconds_stddev": 0.000123, "seconds_cv": 0.0456, "steady": False,
              "unsteady_reasons": ["the load average rose during the run"],
              "placement_warnings": ["two threads shared processor 3"]})
    for t in r["rank_times"]:
        t.update({"thread_wait": t["update"] / 2, "other": t["copy"], "total": 0.1})
    for h in r["host_list"]:
        h["topology"] = {"packages": 1, "cores": 15, "hardware_threads": 15, "numa_nodes": 1,
                         "memory_bytes": 987654321, "caches": [{"level": 3, "bytes": 33554432, "count": 1}],
                         "cpu_model": "AMD EPYC", "os": "Debian 12", "kernel": "6.1", "load_average": [1.5, 2, 3]}
    for p in r["placement"]:
        p["involuntary_switches"] = 4242
    return r


def hostile(report):
    r = copy.deepcopy(report)
    r["command_line"] = [r["command_line"][0], "<script>console.log('x')</script>", "--grid"]
    for p in r["placement"] + r["host_list"]:
        key = "host" if "host" in p else "name"
        p[key] = "<img src=x>$\\alpha$&amp;"
    return r


with tempfile.TemporaryDirectory() as d:
    one, two, hybrid = run(1, 1), run(2, 1), run(1, 2)
    # name, runs, pictures, what the page must say, what it must not
    cases = [
        ("one", [one], 3, ["PASS" if one["result"] == "PASS" else one["result"], f"{one['mflops']} MFLOPS",
                           f"median {one['seconds']} s of 5 repetitions", one["checksum"], one["revision"],
                           one["compiler"], "halo_wait", "chain_wait", "steady"], ["Scaling"]),
        ("scaling", [one, two, hybrid], 2 + 3 * 3,
         ["3 runs", "Scaling", "A: 1x1", "B: 2x1", "C: 1x2", "ideal:", str(two["mflops"]), str(hybrid["seconds"]),
          "streaming bound"], []),
        ("newer-keys", [one, with_newer_keys(two)], 2 + 2 * 3,
         ["unsteady", "the load average rose during the run", "coefficient of variation 0.0456",
          "25.0% of the streaming pass (memory)", "streaming bound", "thread_wait", "other", "total",
          "NUMA nodes 1", "memory bytes 987654321", "L3 33554432 bytes × 1", "load average 1.5 2 3", "two threads shared processor 3", "involuntary switches", "4242"], []),
        ("hostile", [hostile(one)], 3, ["<script>console.log('x')</script>", "<img src=x>$\\alpha$&amp;"], []),
    ]
    for name, runs, pictures, said, unsaid in cases:
        page = report_page(d, name, runs)
        if page is None:
            continue
        with open(page, encoding="utf-8") as f:
            elements = parsed(f.read())
        if elements.links or {"script", "link", "img", "iframe", "object"} & set(elements.tags) or \
                elements.tags.count("svg") != pictures:
            failures.append(f"{name}: {elements.tags.count('svg')} pictures, not {pictures}; fetches "
                            f"{elements.links}; {sorted(set(elements.tags))}")
        dom, console = browse(d, page, "--dump-dom")
        text = " ".join(parsed(dom).text)
        missing = [s for s in said if s not in text] + [f"not {s}" for s in unsaid if s in text]
        if console or missing or "<svg" not in dom:
            failures.append(f"{name}: console {console}; lacking {missing}")
        png = os.path.join(d, name + ".png")
        _, console = browse(d, page, "--screenshot=" + png)
        if console or not os.path.exists(png) or blank(png):
            failures.append(f"{name}: the screenshot is blank or missing; console {console}")

    # The console check itself: a fetch from the page is refused and said.
    page = report_page(d, "fetching", [one])
    with open(page, encoding="utf-8") as f:
        text = f.read().replace("</body>", '<img src="http://192.0.2.1/x.png"></body>')
    with open(page, "w", encoding="utf-8") as f:
        f.write(text)
    if not browse(d, page, "--dump-dom")[1]:
        failures.append("a page that fetches gave no console line: the console check sees nothing")

    # What is not a report is refused in one line, and so is a Python
    # without matplotlib (-S: without the site's packages).
    with open(os.path.join(d, "not.json"), "w") as f:
        f.write('{"ranks": 1}')
    with open(os.path.join(d, "one.json"), "w") as f:
        json.dump(one, f)
    for name, python, path, why in (
            ("not a report", [], "not.json", "not a relaxbench-mpi --json report (no threads"),
            ("no file", [], "none.json", "No such file"),
            ("no matplotlib", ["-S"], "one.json", "needs matplotlib to draw (No module named 'matplotlib'); "
                                                  "on Debian: apt-get install python3-matplotlib")):
        r = subprocess.run([sys.executable] + python + [tool, os.path.join(d, path)], capture_output=True, text=True,
                           timeout=60)
        if r.returncode != 2 or r.stdout or why not in r.stderr or len(r.stderr.splitlines()) != 1:
            failures.append(f"{name}: status {r.returncode}\n{r.stdout}{r.stderr}")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
