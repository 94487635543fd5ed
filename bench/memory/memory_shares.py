#!/usr/bin/env python3
"""Where a run's memory goes at its heap peak: runs a dynamically linked
drift program under valgrind's massif for a few seconds of its own time limit
and sorts the bytes live at the peak into parts by the innermost function of
each allocation that names one: local search, MaxSAT formula, solver clauses,
watch lists, other solver arrays (per variable, trail, learnt-clause lists),
encodings, the core-guided search's own records, the memory reserve, other.

Usage: memory_shares.py --build DIR [--program drift-lin] [--seconds S] FILE...

DIR must hold a build without static linking (cmake -DDRIFT_STATIC=OFF), so
that massif sees the allocations. The solver parts count every solver of the
run (the algorithm's and, once built, the core-guided search's).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# (part, pattern) in the order tried on each frame, innermost frame first.
PARTS = [
    ("watch lists", r"Kestrel::vec<Kestrel::Watcher>|OccLists|vec<Kestrel::vec<Kestrel::Watcher>|SlimVec<Kestrel::Watcher>|Kestrel::SlimVec"),
    ("solver clauses", r"RegionAllocator|ClauseAllocator"),
    ("encodings", r"pelorus::(Totalizer|MTotalizer|GTE|Ladder|SWC|CNetworks|Encoder)"),
    ("formula", r"MaxSATFormula|LiteralStore|formula_of"),
    ("local search", r"Rambler::|Decimation"),
    ("core search records", r"pelorus::CoreBound"),
    ("other solver arrays", r"Kestrel::"),
    ("memory reserve", r"install_memory_guard"),
]
ORDER = [p for p, _ in PARTS] + ["other"]


def classify(frames):
    for frame in frames:
        for part, pattern in PARTS:
            if re.search(pattern, frame):
                return part
    return "other"


def peak_tree(massif_file):
    """The peak snapshot's allocation tree as (depth, bytes, frame) lines."""
    lines = open(massif_file).read().splitlines()
    peak_at = None
    for i, line in enumerate(lines):
        if line == "heap_tree=peak":
            peak_at = i
    if peak_at is None:  # no explicit peak: take the largest detailed snapshot
        best = -1
        for i, line in enumerate(lines):
            if line.startswith("mem_heap_B="):
                size = int(line.split("=")[1])
                if size > best and i + 3 < len(lines) and lines[i + 3] == "heap_tree=detailed":
                    best, peak_at = size, i + 3
    tree = []
    node = re.compile(r"^( *)n(\d+): (\d+) (.*)$")
    for line in lines[peak_at + 1:]:
        m = node.match(line)
        if not m:
            break
        tree.append((len(m.group(1)), int(m.group(2)), int(m.group(3)), m.group(4)))
    return tree


def shares(tree):
    """Bytes per part: each leaf's bytes go to the part its path names."""
    totals = {p: 0 for p in ORDER}
    path = []
    for depth, children, size, frame in tree:
        del path[depth:]
        path.append(frame)
        if children == 0 and depth > 0:
            totals[classify(path[1:])] += size
    return totals


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--program", default="drift-lin")
    ap.add_argument("--seconds", type=int, default=10, help="the run's own time limit (-t)")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    program = os.path.join(args.build, args.program)
    print("%-30s %9s  %s" % ("instance", "peak MB", "  ".join("%s %%" % p for p in ORDER)))
    for path in args.files:
        with tempfile.NamedTemporaryFile(suffix=".massif") as out:
            subprocess.run(["valgrind", "--tool=massif", "--depth=30", "--threshold=0.1",
                            "--massif-out-file=" + out.name, program, "-t", str(args.seconds), path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            totals = shares(peak_tree(out.name))
        whole = sum(totals.values()) or 1
        print("%-30s %9.1f  %s" % (os.path.basename(path)[:30], whole / 1e6,
                                   "  ".join("%*.0f" % (len(p) + 2, 100.0 * totals[p] / whole) for p in ORDER)),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
