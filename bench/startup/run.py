#!/usr/bin/env python3
"""Start-up of a packed projector, desktop and headless, measured side by side.

Packs bench/startup/project with build/bin/plumet-pack, then starts it again
and again on a virtual display of its own (Xvfb):
  - desktop, to the first frame: until the movie's stage colour shows on screen;
  - desktop, to the first FSCommand: until the movie's first command has run
    its script (a trace line);
  - headless, start to exit: the whole run with --exit-after 0;
and the peak memory of the desktop run (the projector and its web processes).
Figures are medians of RUNS runs (default 5); the machine is shared and noisy,
so compare the ratios printed at the end, measured in the same run.

usage: bench/startup/run.py [--runs N] [--build DIR]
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


def pixel(display, x, y):
    out = subprocess.run(["import", "-display", display, "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                          "txt:-"],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("0,0:"):
            values = line.split("(")[1].split(")")[0].split(",")
            return tuple(int(float(v)) for v in values[:3])
    return None


def process_tree_rss(pid):
    """Resident kilobytes of pid and every descendant."""
    children = {}
    rss = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
            children.setdefault(int(fields["PPid"]), []).append(int(entry))
            rss[int(entry)] = int(fields.get("VmRSS", "0 kB").split()[0])
        except (OSError, KeyError, ValueError):
            continue
    total, stack = 0, [pid]
    while stack:
        current = stack.pop()
        total += rss.get(current, 0)
        stack.extend(children.get(current, []))
    return total


def desktop_run(projector, display, work):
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
            peak = max(peak, process_tree_rss(process.pid))
            now = time.monotonic() - start
            if first_command is None and os.path.exists(trace) and "started" in open(trace).read():
                first_command = now
            if first_frame is None and pixel(display, *STAGE_POINT) == STAGE:
                first_frame = now
            time.sleep(0.01)
        # The player settles after its first frame; memory keeps rising a while.
        settle = time.monotonic() + 2
        while time.monotonic() < settle:
            peak = max(peak, process_tree_rss(process.pid))
            time.sleep(0.1)
    finally:
        process.terminate()
        process.wait(timeout=30)
    return first_frame, first_command, peak


def headless_run(projector, work):
    env = dict(os.environ, TMP=work)
    start = time.monotonic()
    subprocess.run([projector, "--headless", "--exit-after", "0"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.join(root, args.build)
    with tempfile.TemporaryDirectory(prefix="plumet-startup-") as work:
        projector = os.path.join(work, "startup")
        subprocess.run([os.path.join(build, "bin", "plumet-pack"), "build",
                        os.path.join(root, "bench", "startup", "project"), "-o", projector], check=True)
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        display = ":" + xvfb.stdout.readline().strip()
        try:
            frames, commands, peaks, headless = [], [], [], []
            for _ in range(args.runs):
                frame, command, peak = desktop_run(projector, display, work)
                if frame is None or command is None:
                    sys.exit("the projector never showed its first frame or command")
                frames.append(frame)
                commands.append(command)
                peaks.append(peak)
                headless.append(headless_run(projector, work))
        finally:
            xvfb.terminate()
    frame, command, quick = statistics.median(frames), statistics.median(commands), statistics.median(headless)
    print(f"runs: {args.runs}")
    print(f"desktop, start to first frame:    {frame:6.2f} s")
    print(f"desktop, start to first command:  {command:6.2f} s")
    print(f"headless, start to exit:          {quick:6.2f} s")
    print(f"desktop peak memory (all processes): {max(peaks) / 1024:.0f} MB")
    print(f"ratio first frame / headless run: {frame / quick:.1f}")


if __name__ == "__main__":
    main()
