#!/usr/bin/env python3
"""Flips per CPU second of two builds' drift-ls side by side: each round runs
build A then build B (then B then A in the next round) on every instance,
stopped with SIGTERM after S seconds; prints the rate of each run and the
ratio B/A of the summed rates per instance.

Usage: flips_ab.py --a DIR --b DIR [--instances DIR] [--seconds S] [--rounds N] [--cpu K]

With --cpu every run is pinned to processor K (taskset), so that both builds
meet the same core and cache. Besides the ratio of the mean rates it prints
the median of the per-round ratios, which one disturbed run moves less.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import ROOT, run_stopped, statistics  # noqa: E402

INSTANCES = ["coloring/col_n100_p10.wcnf", "max3sat/m3s_n1000_r5.wcnf", "maxcut/maxcut_n1000_m10000.wcnf",
             "mvc/mvc_n20000_d20.wcnf", "timetable_w/ttw_e150_t25_r8.wcnf", "setcover/sc_e5000_s3000.wcnf",
             "mvc_w/mvcw_n200000_d8.wcnf.xz"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--a", required=True)
    ap.add_argument("--b", required=True)
    ap.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "instances"))
    ap.add_argument("--seconds", type=float, default=5.0)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--only", action="append", help="run only instances whose path contains this")
    ap.add_argument("--cpu", type=int, help="pin every run to this processor")
    args = ap.parse_args()
    chosen = [i for i in INSTANCES if not args.only or any(k in i for k in args.only)]
    rates = {}
    for r in range(args.rounds):
        order = ["a", "b"] if r % 2 == 0 else ["b", "a"]
        for rel in chosen:
            for side in order:
                program = os.path.join(getattr(args, side), "drift-ls")
                prefix = ["taskset", "-c", str(args.cpu)] if args.cpu is not None else []
                name, text, _, _, _ = run_stopped(program, os.path.join(args.instances, rel), args.seconds, prefix)
                os.unlink(name)
                cpu, flips = statistics(text)
                rate = flips / cpu if cpu else 0.0
                rates.setdefault((rel, side), []).append(rate)
                print("round %d %s %-40s %12.0f flips/s" % (r + 1, side.upper(), rel, rate), flush=True)
    print("instance                                  A flips/s    B flips/s    B/A  median B/A per round")
    for rel in chosen:
        a_rates, b_rates = rates[(rel, "a")], rates[(rel, "b")]
        a = sum(a_rates) / len(a_rates)
        b = sum(b_rates) / len(b_rates)
        per_round = sorted(y / x for x, y in zip(a_rates, b_rates) if x)
        median = per_round[len(per_round) // 2] if per_round else float("nan")
        print("%-40s %12.0f %12.0f %6.3f %6.3f" % (rel, a, b, b / a if a else float("nan"), median))


if __name__ == "__main__":
    main()
