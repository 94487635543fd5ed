#!/usr/bin/env python3
"""The anytime benchmark's numbers on a fixed set of recorded runs, and its reading of the peers' output.

anytime_results/ holds the records of drift-lin, clasp and z3 on five made-up
instances: a tie at the limit after a slower start (a), a wrong optimum claim
against a cost drift found where the manifest knows none (b), a wrong model and
a peer that could not read the instance (c), proven unsatisfiable hard clauses
(d), and an unsatisfiability claim where a model is known beside an o line
above its model's cost, a wrong claim that keeps the solution's score (e).
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURE = os.path.join(HERE, "anytime_results")
sys.path.insert(0, os.path.join(ROOT, "bench", "hybrid"))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import anytime_report  # noqa: E402
import peers  # noqa: E402
from check_answer import Instance  # noqa: E402

failures = []


def expect(name, got, want):
    close = (abs(got - want) < 1e-9) if isinstance(want, float) else got == want
    if not close:
        failures.append(f"{name}: got {got!r}, want {want!r}")


def numbers():
    r = anytime_report.Results(anytime_report.load(FIXTURE), [1, 10, 60])
    A, B, C, D, E = (f"fam{1 if x in 'ab' else 2}/{x}.wcnf" for x in "abcde")
    expect("marks up to the limit", r.marks, [1, 10.0])
    expect("best known", [r.best[p] for p in (A, B, C, D, E)], [10, 4, 100, None, 5])
    all_paths = r.instances
    cases = [  # program, mark, mean score over a, b, c, e
        ("drift-lin", 1, (11 / 13 + 1 + 0 + 0) / 4), ("drift-lin", 10, (1 + 1 + 0 + 0) / 4),
        ("clasp", 1, (1 + 0 + 0 + 6 / 7) / 4), ("clasp", 10, (1 + 0 + 0 + 1) / 4),
        ("z3", 1, (11 / 16 + 0 + 101 / 131 + 6 / 8) / 4), ("z3", 10, (1 + 0 + 101 / 121 + 6 / 8) / 4),
    ]
    for program, mark, want in cases:
        expect(f"mean score {program} at {mark}", r.mean_score(all_paths, program, mark), want)
    expect("w/t/l at 1 s", r.against_peer(all_paths, "drift-lin", 1), (1, 0, 3))
    expect("w/t/l at the limit", r.against_peer(all_paths, "drift-lin", 10), (1, 1, 2))
    expect("w/t/l in fam1", r.against_peer(r.families()["fam1"], "drift-lin", 10), (1, 1, 0))
    expect("proofs", [r.proofs(all_paths, p) for p in ("drift-lin", "clasp", "z3")], [1, 2, 1])
    expect("wrong runs", [r.wrong_runs(all_paths, p) for p in ("drift-lin", "clasp", "z3")], [[C, E], [B, E], []])
    expect("wrong optimum", r.wrong[(B, "clasp")], "claimed optimum 6, but 4 was found")
    expect("wrong unsat", r.wrong[(E, "drift-lin")], "claimed unsatisfiable, but a model of cost 5 was found")
    expect("clasp's genuine solution keeps its score", r.score(E, "clasp", 10), 1.0)
    expect("best peer", [r.best_peer(p) for p in (A, B, C, E)], ["clasp=z3", "-", "z3", "clasp"])
    expect("peak memory MB", r.peak_mb(all_paths, "clasp"), (2.0, 8.0))
    report = anytime_report.markdown(r, "anytime.py", None)
    for text in ("| drift-lin | 0.462 | 0.500 | 1/1/2 | 1 | 2 |", "### fam2 (3)",
                 "clasp on `fam2/c.wcnf`: not read: soft weight", "z3 on `fam2/d.wcnf`: no answer within"):
        if text not in report:
            failures.append(f"report lacks {text!r}")


def driver():
    """The driver's aggregation alone: the table on stdout, the report, status 1 for wrong answers."""
    with tempfile.TemporaryDirectory() as tmp:
        results, instances = os.path.join(tmp, "results"), os.path.join(tmp, "instances")
        shutil.copytree(FIXTURE, results)
        os.makedirs(instances)
        records = anytime_report.load(FIXTURE)
        with open(os.path.join(instances, "manifest.csv"), "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["path", "family", "format", "weighted", "best_known_cost", "optimal"])
            for rec in records:
                w.writerow([rec["path"], rec["family"], "wcnf-old", int(rec["weighted"]), rec["manifest_best"], 1])
        run = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "hybrid", "anytime.py"), "--report-only",
                              "--no-plot", "--instances", instances, "--results", results, "--limit", "10",
                              "--programs", "drift-lin"], capture_output=True, text=True)
        expect("driver exit status", run.returncode, 1)
        for text in ("wins/ties/losses against the better peer at limit (10 s): drift-lin 1/1/2",
                     "proofs (optimum or unsatisfiable): drift-lin 1, clasp 2, z3 1",
                     "WRONG clasp fam1/b.wcnf: claimed optimum 6"):
            if text not in run.stdout:
                failures.append(f"driver output lacks {text!r}:\n{run.stdout}{run.stderr}")
        if not os.path.exists(os.path.join(results, "report.md")):
            failures.append("driver wrote no report.md")


def peer_output():
    inst = Instance()
    inst.nvars, inst.hard, inst.soft = 3, [[1, 2]], [(4, [-1]), (2, [-2]), (5, [])]
    cases = [  # reader, output, translated answer
        (lambda t: peers.clasp_answer(3, t.splitlines(True)),
         "c x\no 11\nc Answer: 1\nv -1\nv 2 0\ns OPTIMUM FOUND\n", ("o 11\nv 010\ns OPTIMUM FOUND\n", "OPTIMUM FOUND")),
        (lambda t: peers.z3_answer(inst, t),
         "sat\n(objectives\n ( 2)\n)\n(\n  (define-fun x2 () Bool\n    true)\n)\n",
         ("o 7\nv 010\ns OPTIMUM FOUND\n", "OPTIMUM FOUND")),
        (lambda t: peers.z3_answer(inst, t),
         "unknown\n(objectives\n (  (interval 0 6))\n)\n(\n  (define-fun x1 () Bool\n    true)\n)\n",
         ("o 9\nv 100\ns SATISFIABLE\n", "SATISFIABLE")),
        (lambda t: peers.z3_answer(inst, t),
         "unknown\n(objectives\n (  (interval 0 6))\n)\n(\n)\n", ("s UNKNOWN\n", "UNKNOWN")),
        (lambda t: peers.z3_answer(inst, t), "unsat\n", ("s UNSATISFIABLE\n", "UNSATISFIABLE")),
    ]
    for i, (read, output, want) in enumerate(cases):
        expect(f"peer output {i}", read(output), want)
    big = Instance()
    big.soft = [(peers.CLASP_WEIGHT_LIMIT, [1])]
    expect("clasp cannot read 2^31", peers.clasp_reads(big) is not None, True)


numbers()
driver()
peer_output()
print("\n".join(failures) or "all anytime report checks passed")
sys.exit(1 if failures else 0)
