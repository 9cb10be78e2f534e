#!/usr/bin/env python3
"""Checks that two ember builds compile alike: every .ems in the repository,
truncated copies of each (so that errors are covered too) and the compile
bench's generated script, under every option set of `ember compile`.
Compares units, listings, standard output, standard error and exit status.

usage: bench/compile_identity.py [--jobs 2] REFERENCE_EMBER CANDIDATE_EMBER
Prints each difference and exits 1 if there is any."""
import argparse
import itertools
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compile_bench import EMBER_UNIT, generate  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FLAGS = ["-g", "--strict", "--warn-semicolons"]
# Section tags carry random bits above their kind byte (bytes 1 to 3 of the
# four tag words in the header).
RANDOM_BYTES = [4 + 12 * section + i for section in range(4) for i in (1, 2, 3)]


def sources(folder):
    found = []
    for base, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        found += [os.path.join(base, f) for f in sorted(files) if f.endswith(".ems")]
    cuts = os.path.join(folder, "cuts")
    os.makedirs(cuts)
    for number, path in enumerate(sorted(found)):
        with open(path, "rb") as f:
            text = f.read()
        for fraction in (3, 2):
            cut = os.path.join(cuts, "%d_%d.ems" % (number, fraction))
            with open(cut, "wb") as f:
                f.write(text[: len(text) // fraction])
            found.append(cut)
    bench = os.path.join(folder, "bench.ems")
    with open(bench, "w") as f:
        f.write(generate(EMBER_UNIT, 2_000_000))
    return found + [bench]


def masked(unit):
    unit = bytearray(unit)
    for i in RANDOM_BYTES:
        if i < len(unit):
            unit[i] = 0
    return bytes(unit)


def outcome(ember, source, options, folder):
    # Output names relative to the folder, so that messages naming them match.
    process = subprocess.run([ember, "compile", source, "-o", "out.emc"] + options, cwd=folder, capture_output=True)
    unit, listing = os.path.join(folder, "out.emc"), os.path.join(folder, "out.lst")
    files = []
    for path, read in ((unit, masked), (listing, bytes)):
        if os.path.exists(path):
            with open(path, "rb") as f:
                files.append(read(f.read()))
        else:
            files.append(None)
    return process.returncode, process.stdout, process.stderr, files[0], files[1]


def option_sets():
    for count in range(len(FLAGS) + 1):
        for flags in itertools.combinations(FLAGS, count):
            yield list(flags)
            yield list(flags) + ["--listing", "out.lst"]


def compare(job):
    """Both builds in folders of their own, so that the same relative output
    names appear in both and jobs may run side by side."""
    reference, candidate, source, options, folder = job
    names = ("exit status", "stdout", "stderr", "unit", "listing")
    work = tempfile.mkdtemp(dir=folder)
    try:
        runs = []
        for ember, side in ((reference, "a"), (candidate, "b")):
            os.makedirs(os.path.join(work, side))
            runs.append(outcome(ember, source, options, os.path.join(work, side)))
    finally:
        shutil.rmtree(work)
    return [(source, options, name) for name, x, y in zip(names, *runs) if x != y]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("reference")
    parser.add_argument("candidate")
    args = parser.parse_args()
    reference, candidate = os.path.abspath(args.reference), os.path.abspath(args.candidate)
    with tempfile.TemporaryDirectory() as folder:
        files = sources(folder)
        jobs = [(reference, candidate, source, options, folder) for options in option_sets() for source in files]
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            differences = [found for result in pool.map(compare, jobs) for found in result]
        for source, options, name in differences:
            print("differs: %s %s: %s" % (os.path.relpath(source, ROOT), " ".join(options), name))
        print("%d sources, %d option sets, %d differences" % (len(files), len(list(option_sets())), len(differences)))
        sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
