#!/usr/bin/env python3
"""Full compilation of a generated 2 MB script, side by side with luac5.4 -p
on a Lua file of the same shape and size, in one run.

usage: bench/compile_bench.py [--ember build-bench/bin/ember] [--baseline OTHER_EMBER] [--runs 7] [--size 2000000]
Prints the median time of each and their ratio, and ember's peak memory
against the source size (measured by GNU time). With --baseline, another
ember (an older build, say) runs in the same rounds and its ratios are
printed too. Installs lua5.4 when it is missing (as root)."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# One "unit" of typical statements in each language, shaped alike: a function
# with locals, a loop, a condition, calls, property and index access, string
# concatenation, an object and an array literal.
EMBER_UNIT = """function update{n}(state, items) {{
  var total = 0;
  for (var i = 0; i < items.length; i++) {{
    var item = items[i];
    if (item.active && item.weight > {n}) {{
      total += item.weight * 2 - 1;
    }} else {{
      state.skipped = state.skipped + 1;
    }}
  }}
  state.label = "update " + {n} + ": " + total;
  var config = {{ name: "unit{n}", size: {n}, flags: [1, 2, 3] }};
  trace(state.label, config.name);
  return total;
}}
counter = update{n}(globalState, globalItems) + counter;
"""

LUA_UNIT = """function update{n}(state, items)
  local total = 0
  for i = 1, #items do
    local item = items[i]
    if item.active and item.weight > {n} then
      total = total + item.weight * 2 - 1
    else
      state.skipped = state.skipped + 1
    end
  end
  state.label = "update " .. {n} .. ": " .. total
  local config = {{ name = "unit{n}", size = {n}, flags = {{1, 2, 3}} }}
  trace(state.label, config.name)
  return total
end
counter = update{n}(globalState, globalItems) + counter
"""


def generate(unit, size):
    parts, length, n = [], 0, 0
    while length < size:
        text = unit.format(n=n)
        parts.append(text)
        length += len(text)
        n += 1
    return "".join(parts)


def ensure_luac():
    if shutil.which("luac5.4"):
        return "luac5.4"
    if os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-qq", "lua5.4"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        return "luac5.4"
    sys.exit("compile_bench: luac5.4 is missing (apt-get install lua5.4)")


def ensure_gnu_time():
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("compile_bench: GNU time is missing (apt-get install time)")


def timed(command, folder):
    """Wall time and peak resident memory (bytes) of one run.

    The peak comes from GNU time: a child forked from this script starts with
    the script's own resident memory (the generated sources included), which
    the kernel counts in the child's peak even after exec."""
    report = os.path.join(folder, "peak.txt")
    start = time.perf_counter()
    process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("compile_bench: %s failed: %s" % (" ".join(command), process.stderr.decode()))
    with open(report) as f:
        return elapsed, int(f.read().split()[-1]) * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ember", default="build-bench/bin/ember")
    parser.add_argument("--baseline", help="another ember to time in the same rounds")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--size", type=int, default=2_000_000)
    args = parser.parse_args()
    luac = ensure_luac()
    ensure_gnu_time()

    with tempfile.TemporaryDirectory() as folder:
        ember_source = os.path.join(folder, "bench.ems")
        lua_source = os.path.join(folder, "bench.lua")
        with open(ember_source, "w") as f:
            f.write(generate(EMBER_UNIT, args.size))
        with open(lua_source, "w") as f:
            f.write(generate(LUA_UNIT, args.size))
        commands = {
            "ember compile": [args.ember, "compile", ember_source, "-o", os.path.join(folder, "bench.emc")],
            "luac5.4 -p": [luac, "-p", lua_source],
        }
        if args.baseline:
            commands["baseline"] = [args.baseline, "compile", ember_source, "-o", os.path.join(folder, "base.emc")]
        results = {name: [] for name in commands}
        # Interleaved, so both see the same machine load.
        for _ in range(args.runs):
            for name, command in commands.items():
                results[name].append(timed(command, folder))

        ember_bytes = os.path.getsize(ember_source)
        print("source: ember %d bytes, lua %d bytes" % (ember_bytes, os.path.getsize(lua_source)))
        medians = {}
        for name, runs in results.items():
            medians[name] = statistics.median(t for t, _ in runs)
            peak = max(m for _, m in runs)
            print("%-14s median %7.1f ms   peak memory %6.1f MB" % (name, medians[name] * 1000, peak / 1e6))
        ratio = medians["ember compile"] / medians["luac5.4 -p"]
        peak_ratio = max(m for _, m in results["ember compile"]) / ember_bytes
        print("time ratio ember / luac: %.2f (target <= 1)" % ratio)
        print("ember peak memory / source size: %.1f (target < 10)" % peak_ratio)
        if args.baseline:
            print("time ratio baseline / luac: %.2f" % (medians["baseline"] / medians["luac5.4 -p"]))
            print("time ratio ember / baseline: %.2f" % (medians["ember compile"] / medians["baseline"]))
            print("baseline peak memory / source size: %.1f" % (max(m for _, m in results["baseline"]) / ember_bytes))


if __name__ == "__main__":
    main()
