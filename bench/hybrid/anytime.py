#!/usr/bin/env python3
"""Anytime score of drift's programs side by side with Debian's clasp and z3.

The report for ../shared/instances (from the top of the tree, after building):
  bench/hybrid/anytime.py --instances ../shared/instances --limit 60 --jobs 8

Usage: anytime.py [--build DIR] [--before DIR] [--instances DIR] [--limit SECONDS]
                  [--marks 1,10,60] [--jobs N] [--programs drift-lin,drift-cor,drift-ls] [--threads 1,2,4,8]
                  [--peers clasp,z3] [--only REGEX] [--results DIR] [--hosts LOGIN,...]
                  [--resume] [--report-only] [--no-plot]

Runs every program and peer on every WCNF instance of the instances'
manifest.csv (without one, on every WCNF file under the folder, scored against
the best cost of the run), each run one call of anytime_worker.py (which stops
it at the limit, checks its answer with tests/tools/check_answer.py and prints
a JSON record), either --jobs at a time on this host or, with --hosts, through
GNU parallel --sshlogin on those hosts (--jobs runs on each; ':' is this host).
The hosts need this tree, its build and the instances at the same paths; the
records come back on standard output, so the results are the same as on one
host. Each record is kept in --results DIR (default build/anytime-LIMITs);
--resume skips the runs already there, --report-only runs nothing. With
--before DIR, the drift programs of that build run in the same pass, named
PROGRAM@before, and the report adds each program's wins, ties and losses
against its older self. --only keeps the paths a regular expression matches
('^mse/' for the Evaluation's instances alone). With --threads LIST every drift
program runs once per thread count of the list (--threads N), named
PROGRAM@tN for N > 1 (PROGRAM alone for 1), and the report adds each one's
wins, ties and losses against the same program on one thread; a run of N
threads takes N of the --jobs cores on this host (with --hosts every run
counts as one job of parallel's).

Then one aggregation (anytime_report.py) prints one row per instance with the
best peer and, where the instance's folder has a reference-60s.csv, the best
and the median cost of the Evaluation's anytime entrants at 60 s and each
program's place among them; the mean scores at each mark and at the limit,
each program's wins, ties and losses against the better peer, against the
best and the median entrant, and of each hybrid against drift-ls, the proofs
and the wrong answers; and writes DIR/report.md (per family and overall, with
the entrants' own scores and peak memory) and DIR/score.png (mean score
against time; python3-matplotlib, installed with apt-get when missing). A
progress line goes to standard error.
"""
import argparse
import concurrent.futures
import csv
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WORKER = os.path.join(HERE, "anytime_worker.py")
sys.path.insert(0, HERE)
import anytime_report  # noqa: E402

WCNF_ENDINGS = tuple(".wcnf" + z for z in ("", ".gz", ".xz", ".bz2"))


def instance_paths(instances):
    """The WCNF instances of the folder's manifest.csv, or without one every WCNF file under it."""
    manifest = os.path.join(instances, "manifest.csv")
    if os.path.exists(manifest):
        with open(manifest) as f:
            return [r["path"] for r in csv.DictReader(f) if r["format"].startswith("wcnf")]
    found = []
    for base, _, files in os.walk(instances):
        found += [os.path.relpath(os.path.join(base, name), instances) for name in files
                  if name.endswith(WCNF_ENDINGS)]
    return sorted(found)


def program_file(args, name):
    """The executable of a drift program: of --before for PROGRAM@before, else of --build."""
    build = args.before if name.endswith(anytime_report.BEFORE) else args.build
    return os.path.join(os.path.abspath(build), name.split("@")[0])


def record_file(results, program, path):
    return os.path.join(results, program, path.replace("/", "__") + ".json")


class Progress:
    def __init__(self, total):
        self.total, self.done, self.start, self.lock = total, 0, time.monotonic(), threading.Lock()

    def step(self, what):
        with self.lock:
            self.done += 1
            elapsed = time.monotonic() - self.start
            left = elapsed / self.done * (self.total - self.done)
            line = f"[{self.done}/{self.total}] {elapsed:.0f} s, about {left:.0f} s left; {what}"
            if sys.stderr.isatty():
                sys.stderr.write("\r\033[K" + line[:150])
            elif self.done % 20 == 0 or self.done == self.total:
                sys.stderr.write(line + "\n")
            sys.stderr.flush()

    def end(self):
        if sys.stderr.isatty():
            sys.stderr.write("\n")


def keep(results, line):
    """Stores one worker record; returns its program and path."""
    record = json.loads(line)
    target = record_file(results, record["program"], record["path"])
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w") as f:
        f.write(line.strip() + "\n")
    return f"{record['program']} {record['path']}"


def threads_of(command):
    return int(command[command.index("--threads") + 1]) if "--threads" in command else 1


def run_local(commands, jobs, results, progress):
    """Runs the commands with at most `jobs` cores busy: a run of N threads takes N."""
    free, lock = [jobs], threading.Condition()

    def one(command):
        need = min(threads_of(command), jobs)
        with lock:
            lock.wait_for(lambda: free[0] >= need)
            free[0] -= need
        try:
            r = subprocess.run(command, capture_output=True, text=True)
        finally:
            with lock:
                free[0] += need
                lock.notify_all()
        if r.returncode != 0 or not r.stdout.strip():
            raise RuntimeError(f"{shlex.join(command)} failed: {r.stderr.strip()}")
        return keep(results, r.stdout)

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for done in concurrent.futures.as_completed([pool.submit(one, c) for c in commands]):
            progress.step(done.result())


def run_parallel(commands, jobs, hosts, results, progress):
    listing = os.path.join(results, "commands.txt")
    with open(listing, "w") as f:
        f.writelines(shlex.join(c) + "\n" for c in commands)
    parallel = ["parallel", "--sshlogin", hosts, "--jobs", str(jobs), "--halt", "never", "::::", listing]
    proc = subprocess.Popen(parallel, stdout=subprocess.PIPE, text=True)
    for line in proc.stdout:
        if line.strip():
            progress.step(keep(results, line))
    if proc.wait() != 0:
        raise SystemExit(f"anytime: parallel reported {proc.returncode} failed runs")


def plotting_python():
    """An interpreter that has matplotlib (Debian's python3-matplotlib, installed when missing)."""
    candidates = [sys.executable, "/usr/bin/python3"]
    for attempt in range(2):
        for python in candidates:
            if os.path.exists(python) and subprocess.run([python, "-c", "import matplotlib"],
                                                         capture_output=True).returncode == 0:
                return python
        if attempt == 0:
            sudo = [] if os.geteuid() == 0 else ["sudo"]
            sys.stderr.write("anytime: installing python3-matplotlib for the plot\n")
            subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "python3-matplotlib"],
                           stdout=subprocess.DEVNULL)
    sys.stderr.write("anytime: no matplotlib, no plot\n")
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--before", help="a second build whose programs run in the same pass as PROGRAM@before")
    parser.add_argument("--instances", default=os.path.join(ROOT, "..", "shared", "instances"))
    parser.add_argument("--limit", type=float, default=60)
    parser.add_argument("--marks", default="1,10,60")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--programs", default="drift-lin,drift-cor,drift-ls")
    parser.add_argument("--threads", default="1", help="thread counts of the drift programs, e.g. 1,2,4,8")
    parser.add_argument("--peers", default="clasp,z3")
    parser.add_argument("--only", default="", help="a regular expression the instance paths must contain")
    parser.add_argument("--results")
    parser.add_argument("--hosts", help="GNU parallel --sshlogin list, e.g. ':,host1,host2'")
    parser.add_argument("--grace", type=float, default=5)
    parser.add_argument("--resume", action="store_true")
    parser.add_argument("--report-only", action="store_true")
    parser.add_argument("--no-plot", action="store_true")
    args = parser.parse_args()
    results = args.results or os.path.join(args.build, f"anytime-{args.limit:g}s")
    os.makedirs(results, exist_ok=True)
    marks = [float(m) for m in args.marks.split(",") if m]
    thread_counts = [int(t) for t in args.threads.split(",") if t]
    drift = [p for p in args.programs.split(",") if p]
    programs = [anytime_report.with_threads(p, t) for t in thread_counts for p in drift]
    programs += [anytime_report.with_threads(p, t) + anytime_report.BEFORE for t in thread_counts for p in drift
                 if p not in anytime_report.PEERS] if args.before else []
    names = programs + [p for p in args.peers.split(",") if p]
    instances = os.path.abspath(args.instances)
    paths = [p for p in instance_paths(instances) if re.search(args.only, p)]

    if not args.report_only:
        needed = [p for p in names if p in anytime_report.PEERS] + (["parallel"] if args.hosts else [])
        missing = [p for p in needed if shutil.which(p) is None]
        if missing:
            raise SystemExit(f"anytime: {' '.join(missing)} not found (apt-get install {' '.join(missing)})")
        absent = [exe for exe in (program_file(args, p) for p in programs if p not in anytime_report.PEERS)
                  if not os.access(exe, os.X_OK)]
        if absent:
            raise SystemExit(f"anytime: {' '.join(absent)} not found (build with cmake -DDRIFT_BENCH=ON)")
        commands = []
        python = "python3" if args.hosts else sys.executable
        for path in paths:
            for name in names:
                if args.resume and os.path.exists(record_file(results, name, path)):
                    continue
                build = os.path.dirname(program_file(args, name))
                threads = anytime_report.threads_in(name)
                commands.append([python, WORKER, "--program", name, "--instances", instances,
                                 "--path", path, "--limit", f"{args.limit:g}", "--marks", args.marks,
                                 "--build", build, "--grace", f"{args.grace:g}"]
                                + (["--threads", str(threads)] if threads > 1 else []))
        progress = Progress(len(commands))
        if args.hosts:
            run_parallel(commands, args.jobs, args.hosts, results, progress)
        else:
            run_local(commands, args.jobs, results, progress)
        progress.end()

    wanted = set(paths)
    records = [r for r in anytime_report.load(results) if r["path"] in wanted and r["program"] in names
               and r["limit"] == args.limit]
    if not records:
        raise SystemExit("anytime: no results")
    data = anytime_report.Results(records, marks, names, anytime_report.read_reference(instances, paths))
    print(anytime_report.table(data))
    plot_name = None
    python = None if args.no_plot else plotting_python()
    if python:
        curves = os.path.join(results, "curves.json")
        anytime_report.write_curves(data, curves)
        plot_name = "score.png"
        subprocess.run([python, os.path.join(HERE, "anytime_report.py"), curves,
                        os.path.join(results, plot_name)], check=True)
    command = "bench/hybrid/anytime.py " + shlex.join(sys.argv[1:])
    with open(os.path.join(results, "report.md"), "w") as f:
        f.write(anytime_report.markdown(data, command, plot_name))
    sys.stderr.write(f"anytime: report in {os.path.join(results, 'report.md')}\n")
    return 1 if any(data.wrong.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
