#!/usr/bin/env python3
"""What a solve of the Python module loses to Python code that runs beside
it: a budgeted local search (the same work in every case) solved in a
thread, its wall time when it runs alone, beside a busy loop of the main
thread, and with a stop callable (which takes the GIL) in both settings.
Prints the best of R rounds per case and the ratio to the case alone.

Usage: beside_python.py [--build DIR] [--instance FILE] [--flips N] [--rounds R]
  e.g. taskset -c 11,12 python3 bench/python/beside_python.py --build build
Run it with the interpreter the module was built for and two cores (the
busy loop takes one).
"""
import argparse
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--instance", default=os.path.join(HERE, "..", "..", "examples", "example.wcnf"))
    parser.add_argument("--flips", type=int, default=3_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import drift

    def solve_time(busy, stop):
        solver = drift.Solver()
        solver.read(args.instance)
        done = threading.Event()
        elapsed = []

        def run():
            start = time.perf_counter()
            solver.solve(algorithm="local_search", flip_budget=args.flips, stop=stop)
            elapsed.append(time.perf_counter() - start)
            done.set()
        thread = threading.Thread(target=run)
        thread.start()
        count = 0
        while busy and not done.is_set():
            count += 1
        thread.join()
        return elapsed[0]

    cases = [("alone", False, None), ("beside a busy loop", True, None),
             ("alone, stop callable", False, lambda: False), ("beside a busy loop, stop callable", True, lambda: False)]
    times = {name: [] for name, _, _ in cases}
    for _ in range(args.rounds):
        for name, busy, stop in cases:  # interleaved, so that the machine's load falls on every case alike
            times[name].append(solve_time(busy, stop))
    alone = min(times["alone"])
    print(f"{args.flips} flips of the local search on {os.path.basename(args.instance)}, best of {args.rounds}")
    for name, _, _ in cases:
        best = min(times[name])
        print(f"  {name:36s} {best:7.3f} s  x{best / alone:.2f}")


if __name__ == "__main__":
    main()
