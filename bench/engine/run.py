#!/usr/bin/env python3
"""The same small programs on the Ember Script runtime and on three peers
(Duktape, Lua 5.4, MuJS), side by side, with interleaved runs.

usage: bench/engine/run.py [--ember build-bench/bin/ember] [--baseline OTHER_EMBER] [--runs 5] [--filter NAME]
                           [--timeout 300]
Prints per benchmark the median wall time of each engine and Ember's ratio to
each peer, then the geometric mean of Ember's ratios to each (target against
Lua 5.4: <= 1). With --baseline, another Ember build (main's, say) runs in the
same rounds as one more peer, "before".
Every program prints one checksum line; a benchmark whose engines disagree is
flagged. Installs lua5.4, duktape and mujs when missing (as root). Exits 1
when a run failed or a checksum differs."""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

BENCHMARKS = ["fib", "intloop", "floatloop", "objects", "strcat", "array", "methods", "switch", "text"]
PEERS = {  # engine: (command, Debian package, script suffix)
    "duktape": ("duk", "duktape", ".js"),
    "lua": ("lua5.4", "lua5.4", ".lua"),
    "mujs": ("mujs", "mujs", ".js"),
}
TARGET_PEER = "lua"


def ensure_peers():
    missing = [package for command, package, _ in PEERS.values() if not shutil.which(command)]
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit("engine bench: missing %s (apt-get install %s)" % (", ".join(missing), " ".join(missing)))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = ["apt-get", "install", "-y", "-qq"] + missing
    # A fresh machine may have no package lists yet: update once and retry.
    if subprocess.run(install, stdout=subprocess.DEVNULL, env=env).returncode != 0:
        subprocess.run(["apt-get", "update", "-qq"], check=True, stdout=subprocess.DEVNULL, env=env)
        subprocess.run(install, check=True, stdout=subprocess.DEVNULL, env=env)


def engines(baseline):
    return ["ember"] + (["before"] if baseline else []) + list(PEERS)


def commands(ember, baseline, name):
    base = os.path.join(HERE, name)
    result = {"ember": [ember, "run", base + ".ems"]}
    if baseline:
        result["before"] = [baseline, "run", base + ".ems"]
    for engine, (command, _, suffix) in PEERS.items():
        result[engine] = [shutil.which(command), base + suffix]
    return result


class Run:
    """One timed run: wall time, the checksum (last line printed) and any other
    lines, or the reason it failed."""

    def __init__(self, command, timeout):
        start = time.perf_counter()
        try:
            done = subprocess.run(command, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.seconds, self.error = None, "timed out after %d s" % timeout
            return
        self.seconds = time.perf_counter() - start
        lines = [line.strip() for line in done.stdout.decode(errors="replace").splitlines() if line.strip()]
        self.checksum = lines[-1] if lines else None
        self.extra = lines[:-1]
        self.error = None
        if done.returncode != 0 or self.checksum is None:
            message = (done.stderr.decode(errors="replace").strip() or "\n".join(lines)).splitlines()
            self.error = "exit %d: %s" % (done.returncode, message[0] if message else "no output")
            self.seconds = None


def run_benchmark(ember, baseline, name, runs, timeout):
    """Runs every engine once per round, so they share the machine's state."""
    engine_commands = commands(ember, baseline, name)
    results = {engine: [] for engine in engine_commands}
    for _ in range(runs):
        for engine in engines(baseline):
            # An engine that failed once is not timed again on this benchmark.
            if not any(run.error for run in results[engine]):
                results[engine].append(Run(engine_commands[engine], timeout))
    return results


def summarise(name, results, notes):
    """Median seconds per engine (None when it failed) and whether checksums agree."""
    medians, checksums = {}, {}
    for engine, runs in results.items():
        failed = [run for run in runs if run.error]
        if failed or not runs:
            medians[engine] = None
            notes.append("%s on %s failed: %s" % (engine, name, failed[0].error if failed else "not run"))
            continue
        medians[engine] = statistics.median(run.seconds for run in runs)
        checksums[engine] = {run.checksum for run in runs}
        if runs[0].extra:
            notes.append("%s on %s printed %d other line(s), first: %s"
                         % (engine, name, len(runs[0].extra), runs[0].extra[0]))
    distinct = set().union(*checksums.values()) if checksums else set()
    agree = len(distinct) == 1
    if not agree:
        notes.append("checksum mismatch on %s: %s" % (name, ", ".join(
            "%s %s" % (engine, "/".join(sorted(values))) for engine, values in checksums.items())))
    return medians, agree


def ratio(medians, peer):
    if medians["ember"] is None or medians[peer] is None:
        return None
    return medians["ember"] / medians[peer]


def cell(value, form):
    return form % value if value is not None else "-"


def milliseconds(seconds):
    return None if seconds is None else seconds * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ember", default=os.path.join(ROOT, "build-bench", "bin", "ember"))
    parser.add_argument("--baseline", help="another ember build, timed in the same rounds as peer \"before\"")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--filter", default="", help="run only the benchmarks whose name contains this")
    parser.add_argument("--timeout", type=int, default=300, help="seconds before one run counts as failed")
    args = parser.parse_args()
    if not os.access(args.ember, os.X_OK):
        sys.exit("engine bench: no ember at %s (build the ember target or pass --ember)" % args.ember)
    if args.baseline and not os.access(args.baseline, os.X_OK):
        sys.exit("engine bench: no ember at %s (--baseline)" % args.baseline)
    if args.runs < 1:
        sys.exit("engine bench: --runs must be at least 1")
    names = [name for name in BENCHMARKS if args.filter in name]
    if not names:
        sys.exit("engine bench: no benchmark matches %r (have: %s)" % (args.filter, ", ".join(BENCHMARKS)))
    ensure_peers()

    all_engines = engines(args.baseline)
    peers = all_engines[1:]
    print("median wall time of %d run(s), ms; ratios are Ember's time over the peer's" % args.runs)
    header = "%-10s " % "benchmark" + " ".join("%9s" % engine for engine in all_engines) + "  " + " ".join(
        "%8s" % ("E/" + peer[:4]) for peer in peers) + "  check"
    print(header)
    print("-" * len(header))
    notes, ratios, clean = [], {peer: [] for peer in peers}, True
    for name in names:
        results = run_benchmark(args.ember, args.baseline, name, args.runs, args.timeout)
        medians, agree = summarise(name, results, notes)
        complete = None not in medians.values()
        clean = clean and agree and complete
        row = {peer: ratio(medians, peer) for peer in peers}
        # A time for a wrong result says nothing, so it stays out of the means.
        if agree:
            for peer, value in row.items():
                if value is not None:
                    ratios[peer].append(value)
        check = "MISMATCH" if not agree else "ok" if complete else "incomplete"
        print("%-10s " % name + " ".join("%9s" % cell(milliseconds(medians[engine]), "%.0f") for engine in all_engines)
              + "  " + " ".join("%8s" % cell(row[peer], "%.2f") for peer in peers) + "  " + check, flush=True)

    print()
    for peer in peers:
        values = ratios[peer]
        if values:
            mean = math.exp(sum(math.log(v) for v in values) / len(values))
            target = " (target <= 1.0)" if peer == TARGET_PEER else ""
            print("geometric mean ember / %s over %d of %d benchmark(s): %.2f%s"
                  % (peer, len(values), len(names), mean, target))
        else:
            print("geometric mean ember / %s: no benchmark agreed and completed on both" % peer)
    for note in notes:
        print("note: " + note)
    sys.exit(0 if clean else 1)


if __name__ == "__main__":
    main()
