#!/usr/bin/env python3
"""Start-up and idle footprint of packed projectors, measured side by side.

Packs bench/startup/project and the examples with build/bin/plumet-pack, then
starts them again and again:
  - desktop (bench/startup/project, on a virtual display of its own, Xvfb):
    to the first frame (the movie's stage colour shows on screen), to the first
    FSCommand (the movie's first command has run its script: a trace line),
    the peak memory of the projector and its web processes, and the idle CPU
    share: the CPU time (user and system) of the projector and every process
    it started, over IDLE seconds after the first frame, divided by the wall
    time. The movie is one static 320x240 frame at 30 frames a second.
    The X server's own share beside it is shown too;
  - headless (every project): to the end of its "Initialize" script (a trace
    line the bench appends to its copy of the script; Initialize's value is
    then the trace's, which stops nothing: the projects' scripts end in true
    or nothing), to its exit with --exit-after 0, and its peak memory.
Figures are medians of RUNS runs (default 5). With --baseline, another build
is measured in the same runs, alternating with this one, and the ratios
this / baseline are printed: the machine is shared and noisy, so compare
ratios measured in one run, not figures from different runs.

With --headless-only, the desktop runs (and their X server) are left out.

usage: bench/startup/run.py [--runs N] [--idle SECONDS] [--build DIR] [--baseline DIR] [--headless-only]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

STAGE = (0x30, 0xA0, 0x50)
STAGE_POINT = (40 + 160, 40 + 120)
HEADLESS_PROJECTS = ["bench/startup/project", "examples/hello", "examples/desk"]
DESKTOP_PROJECT = "bench/startup/project"
INITIALIZED = "plumet-bench: Initialize done"
TICKS = os.sysconf("SC_CLK_TCK")


def pixel(display, x, y):
    out = subprocess.run(["import", "-display", display, "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                          "txt:-"],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("0,0:"):
            values = line.split("(")[1].split(")")[0].split(",")
            return tuple(int(float(v)) for v in values[:3])
    return None


def process_table():
    """{pid: (parent, resident kB, CPU ticks)} of every process readable now."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The name may hold spaces and parentheses; the fields follow the last ")".
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/status") as status:
                rss = next((int(line.split()[1]) for line in status if line.startswith("VmRSS:")), 0)
            table[int(entry)] = (int(fields[1]), rss, int(fields[11]) + int(fields[12]))
        except (OSError, IndexError, ValueError):
            continue
    return table


def process_tree(pid, table):
    """pid and every descendant found in table."""
    children = {}
    for child, (parent, _, _) in table.items():
        children.setdefault(parent, []).append(child)
    tree, stack = [], [pid]
    while stack:
        current = stack.pop()
        tree.append(current)
        stack.extend(children.get(current, []))
    return tree


def tree_rss(pid):
    table = process_table()
    return sum(table[p][1] for p in process_tree(pid, table) if p in table)


def cpu_ticks(pids, table):
    """{pid: ticks} of those of pids still in table."""
    return {p: table[p][2] for p in pids if p in table}


def idle_share(pid, xvfb_pid, seconds):
    """CPU share of pid's tree and of the X server over `seconds`, and the tree's peak memory meanwhile."""
    table = process_table()
    before = cpu_ticks(process_tree(pid, table) + [xvfb_pid], table)
    start = time.monotonic()
    peak = 0
    while time.monotonic() - start < seconds:
        peak = max(peak, tree_rss(pid))
        time.sleep(0.25)
    table = process_table()
    after = cpu_ticks(process_tree(pid, table) + [xvfb_pid], table)
    wall = time.monotonic() - start
    # A process that started meanwhile counts from zero.
    spent = {p: ticks - before.get(p, 0) for p, ticks in after.items()}
    server = spent.pop(xvfb_pid, 0)
    return sum(spent.values()) / TICKS / wall, server / TICKS / wall, peak


def desktop_run(projector, display, xvfb_pid, work, idle_seconds):
    trace = os.path.join(work, "trace.txt")
    if os.path.exists(trace):
        os.remove(trace)
    env = dict(os.environ, DISPLAY=display, TMP=work)
    start = time.monotonic()
    process = subprocess.Popen([projector, "--trace", trace], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    first_frame = first_command = None
    peak = 0
    try:
        while (first_frame is None or first_command is None) and time.monotonic() - start < 60:
            peak = max(peak, tree_rss(process.pid))
            now = time.monotonic() - start
            if first_command is None and os.path.exists(trace) and "started" in open(trace).read():
                first_command = now
            if first_frame is None and pixel(display, *STAGE_POINT) == STAGE:
                first_frame = now
            time.sleep(0.01)
        if first_frame is None or first_command is None:
            sys.exit("the projector never showed its first frame or command")
        # The player settles after its first frame; memory keeps rising a while.
        share, server, idle_peak = idle_share(process.pid, xvfb_pid, idle_seconds)
    finally:
        process.terminate()
        process.wait(timeout=30)
    return {"first frame": first_frame, "first command": first_command, "peak memory": max(peak, idle_peak),
            "idle CPU": share, "idle CPU, X server": server}


def headless_run(projector, work):
    env = dict(os.environ, TMP=work)
    start = time.monotonic()
    process = subprocess.Popen([projector, "--headless", "--exit-after", "0", "--trace", "-"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    initialized = None
    for line in process.stdout:
        if initialized is None and line.strip() == INITIALIZED:
            initialized = time.monotonic() - start
    _, status, usage = os.wait4(process.pid, 0)
    ended = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0 or initialized is None:
        sys.exit(f"{projector}: the headless run failed or never finished Initialize")
    return {"Initialize done": initialized, "exit": ended, "peak memory": usage.ru_maxrss}


def copy_with_mark(project, destination):
    """The project, its Initialize script ending in a trace of INITIALIZED."""
    shutil.copytree(project, destination)
    scripts = os.path.join(destination, "scripts")
    os.makedirs(scripts, exist_ok=True)
    name = next((n for n in os.listdir(scripts) if n.lower() == "initialize.ems"), "initialize.ems")
    with open(os.path.join(scripts, name), "a") as script:
        script.write(f'\ntrace("{INITIALIZED}");\n')


def pack_all(root, build, work, which):
    """{project: projector} packed by build's plumet-pack."""
    projectors = {}
    for project in HEADLESS_PROJECTS:
        name = project.replace("/", "-")
        source = os.path.join(work, "projects", name)
        if not os.path.exists(source):
            copy_with_mark(os.path.join(root, project), source)
        output = os.path.join(work, which + "-" + name)
        subprocess.run([os.path.join(build, "bin", "plumet-pack"), "build", source, "-o", output], check=True,
                       stdout=subprocess.DEVNULL)
        projectors[project] = output
    return projectors


def collect(figures, key, values):
    for name, value in values.items():
        figures.setdefault(key, {}).setdefault(name, []).append(value)


def show(figures, baseline):
    units = {"peak memory": ("MB", 1 / 1024), "idle CPU": ("%", 100), "idle CPU, X server": ("%", 100)}
    for key in figures["this"]:
        print(key)
        for name, values in figures["this"][key].items():
            unit, scale = units.get(name, ("ms", 1000))
            reduce = max if name == "peak memory" else statistics.median
            line = f"  {name + ':':22}{reduce(values) * scale:9.1f} {unit}"
            if baseline:
                before = reduce(figures["baseline"][key][name])
                line += f"   baseline {before * scale:9.1f} {unit}"
                if before:
                    line += f"   ratio {reduce(values) / before:5.2f}"
            print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10, help="seconds of idle CPU measured after the first frame")
    parser.add_argument("--build", default="build")
    parser.add_argument("--baseline", help="another build directory, measured in the same runs")
    parser.add_argument("--headless-only", action="store_true", help="leave out the desktop runs")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    builds = {"this": os.path.join(root, args.build)}
    if args.baseline:
        builds["baseline"] = os.path.abspath(args.baseline)
    figures = {}
    with tempfile.TemporaryDirectory(prefix="plumet-startup-") as work:
        projectors = {which: pack_all(root, build, work, which) for which, build in builds.items()}
        xvfb = None
        if not args.headless_only:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            display = ":" + xvfb.stdout.readline().strip()
        try:
            for _ in range(args.runs):
                for which, packed in projectors.items():
                    figures.setdefault(which, {})
                    if xvfb:
                        collect(figures[which], f"desktop, {DESKTOP_PROJECT}",
                                desktop_run(packed[DESKTOP_PROJECT], display, xvfb.pid, work, args.idle))
                    for project, projector in packed.items():
                        collect(figures[which], f"headless, {project}", headless_run(projector, work))
        finally:
            if xvfb:
                xvfb.terminate()
    print(f"runs: {args.runs}; medians (peak memory: the largest)")
    show(figures, args.baseline)


if __name__ == "__main__":
    main()
