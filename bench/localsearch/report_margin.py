#!/usr/bin/env python3
"""How much of the CPU-time margin before a hard CPU limit the final report needs.

Usage: report_margin.py [--build DIR] [--instances DIR] [--limits 1,2,3,4,5]
                        [--repeats N] [--jobs J]

Runs drift-ls, drift-lin and drift-cor on the largest instance of the shared
set under "ulimit -t L" (soft and hard limit L) for every L of --limits.
drift raises SIGXCPU a margin before the hard limit (the ReportMargin of
src/app/cpu_limit.h, read from there); for each run this prints the
status, the CPU seconds used, the CPU time from that SIGXCPU to the end of
the process (the time the report took) and what was left of the margin. A
run killed by the kernel (status -9) means the margin was too small. Every
answer is checked with tests/tools/check_answer.py. Pin it to your cores:
  taskset -c 4-5 bench/localsearch/report_margin.py --build build --jobs 2
"""
import argparse
import concurrent.futures
import os
import re
import resource
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import check_answer  # noqa: E402

LARGEST = "mvc_w/mvcw_n200000_d8.wcnf.xz"
PROGRAMS = ["drift-ls", "drift-lin", "drift-cor"]


def report_margin():
    """(share, floor, ceiling) as the program declares them."""
    with open(os.path.join(ROOT, "src", "app", "cpu_limit.h")) as f:
        m = re.search(r"report_margin = \{([\d.]+), ([\d.]+), ([\d.]+)\}", f.read())
    if m is None:
        sys.exit("report_margin.py: no report_margin in src/app/cpu_limit.h")
    return tuple(float(x) for x in m.groups())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "instances"))
    ap.add_argument("--limits", default="1,2,3,4,5")
    ap.add_argument("--repeats", type=int, default=2)
    ap.add_argument("--jobs", type=int, default=1)
    args = ap.parse_args()
    share, floor, ceiling = report_margin()
    path = os.path.join(args.instances, LARGEST)
    inst = check_answer.read_instance(path)

    def run(case):
        name, limit, _ = case

        def cpu_limit():
            resource.setrlimit(resource.RLIMIT_CPU, (limit, limit))
        proc = subprocess.Popen([os.path.join(args.build, name), path], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, preexec_fn=cpu_limit)
        output = proc.stdout.read().decode(errors="replace")
        _, status, usage = os.wait4(proc.pid, 0)
        return os.waitstatus_to_exitcode(status), output, usage.ru_utime + usage.ru_stime

    cases = [(n, int(l), r) for n in PROGRAMS for l in args.limits.split(",") for r in range(args.repeats)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(run, cases))
    print(f"instance {LARGEST}; margin: {share:g} of the limit, at least {floor:g} s, at most {ceiling:g} s")
    print("| program | limit s | status | CPU s | report ms | margin left ms | answer |")
    print("|---|---|---|---|---|---|---|")
    worst, killed = 0.0, 0
    for (name, limit, _), (status, output, cpu) in zip(cases, results):
        margin = min(max(share * limit, floor), ceiling)
        report = cpu - (limit - margin)
        problem = check_answer.check(inst, output, status, None, False) if status in (10, 30, 40) else "no report"
        killed += status not in (10, 30, 40)
        worst = max(worst, report)
        print(f"| {name} | {limit} | {status} | {cpu:.3f} | {report * 1000:.0f} | {(limit - cpu) * 1000:.0f} "
              f"| {problem or 'ok'} |")
    print(f"worst report time {worst * 1000:.0f} ms; {killed} of {len(cases)} runs without a report")
    return 1 if killed else 0


if __name__ == "__main__":
    sys.exit(main())
