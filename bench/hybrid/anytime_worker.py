#!/usr/bin/env python3
"""One run of the anytime benchmark: one program or peer on one instance.

Usage: anytime_worker.py --program NAME --instances DIR --path REL --limit SECONDS
                         --marks 1,10,60 [--build DIR] [--grace SECONDS] [--threads N]

NAME is a drift program in --build (drift-lin, drift-cor, drift-ls, with any
@SUFFIX such as @before or @t4, kept in the record's name) or a peer, clasp
or z3 from the system; --threads N runs a drift program with --threads N. Prints one JSON line: the instance's manifest row (without
a manifest.csv in --instances: the instance's folder as its family, no best
known cost), the o lines with the seconds they appeared, the final answer as the
checker judged it (tests/tools/check_answer.py, the same check for every
program; a peer's output is first put in drift's protocol by peers.py), the
cost of the final v line when it is a solution, the status line, and the
run's peak memory (ru_maxrss, or VmHWM where ru_maxrss only shows the
worker's own).

drift and clasp get SIGTERM at the limit and SIGKILL --grace seconds later, as
in the MaxSAT Evaluation. z3 prints nothing before it ends and dies on
SIGTERM, so it runs once per time mark with its own timeout set to the mark
(it then answers with its best model), until a run ends proven; its parse time
is not counted against that timeout, but a run that does not answer within the
mark plus --grace seconds is killed and has no answer.
"""
import argparse
import csv
import json
import os
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
sys.path.insert(0, HERE)
from check_answer import STATUS_CODES, check, cost_of, read_instance, satisfied  # noqa: E402
import peers  # noqa: E402
from anytime_report import PROVEN  # noqa: E402


def peak_memory_kb(pid, stop, samples):
    """Samples VmHWM of a running process until stop is set."""
    while not stop.wait(0.05):
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        samples.append(int(line.split()[1]))
        except OSError:
            return


def run_process(command, term_at, kill_at):
    """Runs command; returns (list of (seconds, line)), exit code, peak kB, seconds, killed, stderr.

    A child's ru_maxrss counts the memory of the process that started it as
    well, so it stands for the child's peak only when it exceeds that; below,
    the peak is the last VmHWM sampled while the child ran."""
    own_peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            bufsize=1, errors="replace")
    lock, state = threading.Lock(), {"reaped": False, "killed": False}

    def send(sig):
        with lock:
            if not state["reaped"]:
                state["killed"] |= sig == signal.SIGKILL
                os.kill(proc.pid, sig)

    timers = [threading.Timer(kill_at, send, (signal.SIGKILL,))]
    if term_at is not None:
        timers.append(threading.Timer(term_at, send, (signal.SIGTERM,)))
    stop, samples = threading.Event(), []
    threads = [threading.Thread(target=peak_memory_kb, args=(proc.pid, stop, samples))]
    errors = []
    threads.append(threading.Thread(target=lambda: errors.append(proc.stderr.read())))
    for t in timers + threads:
        t.start()
    lines = [(time.monotonic() - start, line) for line in proc.stdout]
    stop.set()
    for t in threads:
        t.join()
    with lock:
        state["reaped"] = True
    for t in timers:
        t.cancel()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    peak = usage.ru_maxrss if usage.ru_maxrss > own_peak or not samples else max(samples)
    return lines, proc.returncode, peak, time.monotonic() - start, state["killed"], errors[0]


def judge(inst, text, exit_status):
    """The checker's verdict (None when correct) on one answer in drift's protocol,
    its status line, and the cost of its v line when that is a solution.

    A claimed optimum is judged by the aggregation against every cost found,
    so here it is only held to its own cost."""
    status = claimed = solution = None
    for line in text.splitlines():
        if line.startswith("s "):
            status = line[2:].strip()
        elif line.startswith("o "):
            claimed = int(line.split()[1])
        elif line.startswith("v"):
            bits = line[1:].strip()
            if len(bits) == inst.nvars and set(bits) <= {"0", "1"} and all(satisfied(c, bits) for c in inst.hard):
                solution = cost_of(inst, bits)
    optimum = claimed if status == "OPTIMUM FOUND" else None
    return check(inst, text, exit_status, optimum, False), status, solution


def timeline_of(lines):
    return [[round(t, 4), int(line.split()[1])] for t, line in lines if line.startswith("o ")]


def run_drift(exe, path, inst, limit, grace, threads=1):
    options = ["--threads", str(threads)] if threads > 1 else []
    lines, code, peak, seconds, killed, _ = run_process([exe, *options, path], limit, limit + grace)
    result = {"timeline": timeline_of(lines), "peak_kb": peak, "seconds": round(seconds, 3)}
    if killed or code < 0:
        result["failure"] = "killed after the grace period" if killed else f"died by signal {-code}"
        return result
    text = "".join(line for _, line in lines)
    return finish(result, *judge(inst, text, code))


def finish(result, error, status, solution):
    """Adds the verdict; final is the last o line, solution the v line's own cost."""
    result.update(status=status, error=error, solution=solution)
    if result["timeline"] and status in ("SATISFIABLE", "OPTIMUM FOUND"):
        result["final"] = result["timeline"][-1][1]
    return result


def run_clasp(exe, path, inst, limit, grace, tmp):
    reason = peers.clasp_reads(inst)
    if reason:
        return {"not_read": reason, "timeline": []}
    if peers.needs_conversion_for_clasp(path):
        path = os.path.join(tmp, "instance.wcnf")
        peers.write_old_format(inst, path)
    lines, code, peak, seconds, killed, stderr = run_process([exe, "--quiet=1,0", path], limit, limit + grace)
    result = {"timeline": timeline_of(lines), "peak_kb": peak, "seconds": round(seconds, 3)}
    if "ERROR" in stderr:
        result["not_read"] = stderr.strip().splitlines()[-1]
        return result
    if killed or code < 0:
        result["failure"] = "killed after the grace period" if killed else f"died by signal {-code}"
        return result
    text, status = peers.clasp_answer(inst.nvars, [line for _, line in lines])
    return finish(result, *judge(inst, text, STATUS_CODES.get(status, 0)))


def run_z3(exe, inst, limit, marks, grace, tmp):
    result = {"timeline": [], "peak_kb": 0, "runs": []}
    for mark in sorted({m for m in marks if m < limit} | {limit}):
        query = os.path.join(tmp, "query.smt2")
        peers.write_smt2(inst, query, mark * 1000)
        lines, code, peak, seconds, killed, _ = run_process([exe, query], None, mark + grace)
        result["peak_kb"] = max(result["peak_kb"], peak)
        run = {"mark": mark, "seconds": round(seconds, 3)}
        result["runs"].append(run)
        if killed or code < 0:
            run["failure"] = "no answer within the grace period" if killed else f"died by signal {-code}"
            result.pop("final", None)
            result.update(status=None, solution=None)
            continue
        text, status = peers.z3_answer(inst, "".join(line for _, line in lines))
        error, status, solution = judge(inst, text, STATUS_CODES[status])
        run.update(status=status, error=error, solution=solution)
        result.update(status=status, error=error or result.get("error"), solution=solution)
        result.pop("final", None)
        if text.startswith("o "):
            cost = int(text.split()[1])
            run["cost"] = result["final"] = cost
            result["timeline"].append([round(min(seconds, mark), 4), cost])
        if status in PROVEN:
            break
    result["seconds"] = result["runs"][-1]["seconds"]
    return result


def manifest_row(instances, rel, inst):
    """The instance's row of the folder's manifest.csv; without a manifest, one made from the
    instance: its folder as the family (the top folder's name at the top), no best known cost."""
    manifest = os.path.join(instances, "manifest.csv")
    if not os.path.exists(manifest):
        family = os.path.dirname(rel) or os.path.basename(os.path.normpath(instances))
        return {"family": family, "weighted": str(int(any(w != 1 for w, _ in inst.soft))),
                "best_known_cost": "", "optimal": "0"}
    with open(manifest) as f:
        for row in csv.DictReader(f):
            if row["path"] == rel:
                return row
    raise SystemExit(f"anytime_worker: {rel} is not in the manifest")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--instances", required=True)
    parser.add_argument("--path", required=True, help="instance path relative to --instances")
    parser.add_argument("--limit", type=float, required=True)
    parser.add_argument("--marks", default="1,10,60")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--grace", type=float, default=5)
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args(argv[1:])
    marks = [float(m) for m in args.marks.split(",") if m]
    path = os.path.join(args.instances, args.path)
    inst = read_instance(path)
    row = manifest_row(args.instances, args.path, inst)
    with tempfile.TemporaryDirectory(prefix="anytime-") as tmp:
        if args.program == "clasp":
            result = run_clasp("clasp", path, inst, args.limit, args.grace, tmp)
        elif args.program == "z3":
            result = run_z3("z3", inst, args.limit, marks, args.grace, tmp)
        else:
            result = run_drift(os.path.join(args.build, args.program.split("@")[0]), path, inst,
                               args.limit, args.grace, args.threads)
    record = {"program": args.program, "path": args.path, "family": row["family"],
              "weighted": row["weighted"] == "1", "manifest_best": row["best_known_cost"],
              "manifest_optimal": row["optimal"] == "1", "limit": args.limit, "host": socket.gethostname()}
    record.update({"final": None, "solution": None, "status": None, "error": None})
    record.update(result)
    record["threads"] = 1 if args.program in ("clasp", "z3") else args.threads
    print(json.dumps(record, sort_keys=True), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
