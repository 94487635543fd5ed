#!/usr/bin/env python3
"""Side by side: the core-guided lower-bound search alone (core_bound_bench)
against Debian's clasp on the same instances, wall time to a proof.

Usage: run.py BUILD_DIR INSTANCE_DIR [--max-clauses N] [--seconds S] [--jobs J]

Takes the uncompressed wcnf instances of INSTANCE_DIR/manifest.csv with at
most N clauses. clasp gets the `p wcnf` form (files with `h` lines are
converted); it rejects weights of 2^31 and more, so such instances have no
clasp figures. Prints one line per instance and the totals; a proved cost
that differs between the two is flagged WRONG.
"""
import argparse
import csv
import os
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

CLASP_WEIGHT_LIMIT = 2**31


def old_format(path):
    """The instance in `p wcnf` form (a temporary file when converted), and
    its largest weight including the top weight."""
    with open(path) as f:
        lines = [l for l in f if l.strip() and not l.startswith('c')]
    if any(l.startswith('p') for l in lines):
        header = next(l for l in lines if l.startswith('p')).split()
        weights = [int(l.split()[0]) for l in lines if not l.startswith('p')]
        top = int(header[4]) if len(header) > 4 else max(weights, default=1) + 1
        return path, max(weights + [top]), False
    hard, soft, nvars = [], [], 0
    for l in lines:
        parts = l.split()
        lits = [int(x) for x in parts[1:-1]]
        nvars = max([nvars] + [abs(x) for x in lits])
        (hard if parts[0] == 'h' else soft).append((parts[0], lits))
    top = sum(int(w) for w, _ in soft) + 1
    out = tempfile.NamedTemporaryFile('w', suffix='.wcnf', delete=False)
    out.write(f"p wcnf {nvars} {len(hard) + len(soft)} {top}\n")
    for _, lits in hard:
        out.write(f"{top} {' '.join(map(str, lits))} 0\n")
    for w, lits in soft:
        out.write(f"{w} {' '.join(map(str, lits))} 0\n")
    out.close()
    return out.name, top, True


def timed(cmd, seconds):
    start = time.monotonic()
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=seconds).stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or '')
    return time.monotonic() - start, out


def run_core(build, path, seconds):
    t, out = timed([os.path.join(build, 'core_bound_bench'), path, str(seconds)], 2 * seconds + 5)
    fields = out.split()
    if 'status' not in fields:
        return t, 'ERROR', None
    status = fields[fields.index('status') + 1]
    cost = int(fields[fields.index('cost') + 1])
    return t, status, cost if cost >= 0 else None


def run_clasp(path, seconds):
    t, out = timed(['clasp', path], seconds)
    status, cost = 'UNKNOWN', None
    for line in out.splitlines():
        if line.startswith('o '):
            cost = int(line.split()[1])
        elif line.startswith('s OPTIMUM'):
            status = 'OPTIMUM'
        elif line.startswith('s UNSAT'):
            status = 'UNSATISFIABLE'
    return t, status, cost


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('instances')
    ap.add_argument('--max-clauses', type=int, default=30000)
    ap.add_argument('--seconds', type=float, default=10)
    ap.add_argument('--jobs', type=int, default=2)
    args = ap.parse_args()

    with open(os.path.join(args.instances, 'manifest.csv')) as f:
        rows = [r for r in csv.DictReader(f)
                if r['format'] in ('wcnf-old', 'wcnf-new') and int(r['nclauses']) <= args.max_clauses]

    def one(row):
        path = os.path.join(args.instances, row['path'])
        clasp_path, top, temporary = old_format(path)
        core = run_core(args.build, path, args.seconds)
        clasp = run_clasp(clasp_path, args.seconds) if top < CLASP_WEIGHT_LIMIT else None
        if temporary:
            os.unlink(clasp_path)
        return row, core, clasp

    with ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(one, rows))

    def shown(r):
        if r is None:
            return f"{'n/a':>8} {'':>13} {'':>12}"
        t, status, cost = r
        return f"{t:8.2f} {status:>13} {'-' if cost is None else cost:>12}"

    print(f"{'instance':58} {'clauses':>8} | {'core s':>8} {'status':>13} {'cost':>12} | "
          f"{'clasp s':>8} {'status':>13} {'cost':>12}")
    core_proofs = clasp_proofs = both = wrong = 0
    core_time = clasp_time = 0.0
    for row, core, clasp in results:
        flag = ''
        core_proved = core[1] in ('OPTIMUM', 'UNSATISFIABLE')
        clasp_proved = clasp is not None and clasp[1] in ('OPTIMUM', 'UNSATISFIABLE')
        core_proofs += core_proved
        clasp_proofs += clasp_proved
        if core_proved and clasp_proved:
            both += 1
            core_time += core[0]
            clasp_time += clasp[0]
            if core[1] != clasp[1] or core[2] != clasp[2]:
                flag = ' WRONG'
                wrong += 1
        print(f"{row['path']:58} {row['nclauses']:>8} | {shown(core)} | {shown(clasp)}{flag}")
    print(f"proved: core search {core_proofs}, clasp {clasp_proofs}, both {both}, "
          f"disagreeing {wrong} (of {len(results)} instances, {args.seconds:g} s each)")
    if both:
        print(f"time on the instances both proved: core search {core_time:.2f} s, clasp {clasp_time:.2f} s, "
              f"ratio {core_time / max(clasp_time, 1e-9):.2f}")


if __name__ == '__main__':
    main()
