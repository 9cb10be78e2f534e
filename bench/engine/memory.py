#!/usr/bin/env python3
"""Peak and after-collection resident memory of memory.ems (Ember Script) and
memory.lua (Lua 5.4), side by side.

usage: bench/engine/memory.py [--ember build-bench/bin/ember] [--baseline OTHER_EMBER] [--runs 3]

Each program builds 1,000,000 small objects, prints a checksum, drops them,
collects, prints "collected" and then one long line. The runner reads the
process's VmRSS when "collected" arrives (the program is then blocked writing
the long line into the full pipe, so nothing changes meanwhile) and the peak
resident size (ru_maxrss) when it ends. Prints the median of each over the
runs and Ember's peak divided by Lua's (target: <= 1.5). Exits 1 when a run
failed or the checksums differ."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MARKER = b"collected"


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for %d" % pid)


def measure(command):
    """(checksum, peak KiB, KiB after the collection), or None on failure."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    checksum = process.stdout.readline().strip()
    after = None
    if process.stdout.readline().strip() == MARKER:
        after = resident_kib(process.pid)
    process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0 or after is None:
        return None
    return checksum, usage.ru_maxrss, after


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ember", default=os.path.join(ROOT, "build-bench", "bin", "ember"))
    parser.add_argument("--baseline", help="another Ember build to measure as 'before'")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    lua = shutil.which("lua5.4")
    if lua is None:
        sys.exit("memory bench: lua5.4 missing (apt-get install lua5.4)")
    engines = {"ember": [args.ember, "run", os.path.join(HERE, "memory.ems")]}
    if args.baseline:
        engines["before"] = [args.baseline, "run", os.path.join(HERE, "memory.ems")]
    engines["lua"] = [lua, os.path.join(HERE, "memory.lua")]
    results = {engine: [] for engine in engines}
    for _ in range(args.runs):
        for engine, command in engines.items():
            results[engine].append(measure(command))
    failed = [engine for engine, runs in results.items() if None in runs]
    checksums = {run[0] for runs in results.values() for run in runs if run is not None}
    print("%-8s %12s %18s" % ("engine", "peak MiB", "after collect MiB"))
    peaks = {}
    for engine, runs in results.items():
        done = [run for run in runs if run is not None]
        if not done:
            continue
        peaks[engine] = statistics.median(run[1] for run in done)
        after = statistics.median(run[2] for run in done)
        print("%-8s %12.1f %18.1f" % (engine, peaks[engine] / 1024, after / 1024))
    for engine in peaks:
        if engine != "lua" and "lua" in peaks:
            print("%s peak / lua peak: %.2f (target <= 1.5)" % (engine, peaks[engine] / peaks["lua"]))
    if failed:
        print("failed: " + ", ".join(failed))
    if len(checksums) > 1:
        print("MISMATCH: " + ", ".join(sorted(c.decode() for c in checksums)))
    return 1 if failed or len(checksums) > 1 else 0


if __name__ == "__main__":
    sys.exit(main())
