#!/usr/bin/env python3
"""The anytime benchmark's numbers on fixed sets of recorded runs, and its reading of the peers' output.

anytime_results/peers/ holds the records of drift-lin, clasp and z3 on five
made-up instances: a tie at the limit after a slower start (a), a wrong optimum
claim against a cost drift found where the manifest knows none (b), a wrong
model and a peer that could not read the instance (c), proven unsatisfiable
hard clauses (d), and an unsatisfiability claim where a model is known beside
an o line above its model's cost, a wrong claim that keeps the solution's
score (e).

anytime_results/field/ holds an instance folder without a manifest, where g/
and h/ each have a reference-60s.csv of the entrants' costs (h/u.wcnf has no
row), and the records of drift-lin, drift-ls and drift-lin@before (an older
build) on its four instances: x, where the entrants' best equals drift-lin's;
y, where drift-lin beats the best entrant and the older build has no answer;
z, where the best entrant is below every run; u, without the field. The
threads check makes drift-lin@t4 records from drift-lin's: better on x,
worse on y, the same on z and u.
"""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURE = os.path.join(HERE, "anytime_results", "peers")
FIELD = os.path.join(HERE, "anytime_results", "field")
DRIVER = os.path.join(ROOT, "bench", "hybrid", "anytime.py")
sys.path.insert(0, os.path.join(ROOT, "bench", "hybrid"))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import anytime_report  # noqa: E402
import anytime_worker  # noqa: E402
import peers  # noqa: E402
from check_answer import Instance, read_instance  # noqa: E402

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
        run = subprocess.run([sys.executable, DRIVER, "--report-only",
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


def field():
    """Against the entrants, drift-ls and the older build, with no manifest to give best known costs."""
    instances = os.path.join(FIELD, "instances")
    X, Y, Z, U = "g/x.wcnf", "g/y.wcnf", "h/z.wcnf", "h/u.wcnf"
    reference = anytime_report.read_reference(instances, [X, Y, Z, U])
    r = anytime_report.Results(anytime_report.load(os.path.join(FIELD, "records")), [1, 10],
                               ["drift-lin", "drift-ls", "drift-lin@before"], reference)
    lin, ls, old = r.programs
    g, h = r.families()["g"], r.families()["h"]
    expect("reference", (sorted(reference), reference[Z]), (
        [X, Y, Z], {"evaluation": "MaxSAT Evaluation 2023 anytime track", "entrants": 7, "best": 3, "median": 6}))
    expect("best known counts the best entrant", [r.best[p] for p in (X, Y, Z, U)], [10, 18, 3, 2])
    cases = [  # what, got, want
        ("mean score at the limit", [r.mean_score(r.instances, p, 10) for p in (lin, ls, old)],
         [(1 + 1 + 4 / 6 + 1) / 4, (11 / 15 + 19 / 36 + 4 / 6 + 3 / 5) / 4, (11 / 13 + 0 + 4 / 8 + 1) / 4]),
        ("mean score at 1 s", r.mean_score(r.instances, lin, 1), (11 / 14 + 0 + 4 / 6 + 1) / 4),
        ("score on the field's instances", r.mean_score_with_reference(r.instances, ls), (11 / 15 + 19 / 36 + 4 / 6) / 3),
        ("best entrant's score", [r.mean_field_score(p, "best") for p in (r.instances, g, h)],
         [(1 + 19 / 21 + 1) / 3, (1 + 19 / 21) / 2, 1.0]),
        ("median entrant's score", r.mean_field_score(r.instances, "median"), (11 / 15 + 19 / 31 + 4 / 7) / 3),
        ("against the best entrant", [r.against_field(r.instances, p, "best") for p in (lin, ls, old)],
         [(1, 1, 1), (0, 0, 3), (0, 0, 3)]),
        ("against the median entrant", [r.against_field(r.instances, p, "median") for p in (lin, ls, old)],
         [(3, 0, 0), (1, 1, 1), (1, 0, 2)]),
        ("against the median entrant in h", r.against_field(h, old, "median"), (0, 0, 1)),
        ("judged against", [(r.local_search_of(p), r.before_of(p)) for p in (lin, ls, old)],
         [("drift-ls", old), (None, None), (None, None)]),
        ("hybrid against drift-ls", [r.against(f, lin, ls) for f in (r.instances, g, h)], [(3, 1, 0), (2, 0, 0), (1, 1, 0)]),
        ("against the older build", r.against(r.instances, lin, old), (3, 1, 0)),
        ("verdicts", [[r.verdict(path, p) for p in (lin, ls, old)] for path in (X, Y, Z, U)],
         [["=best", "=median", "<median"], ["<best", ">median", ""], ["<median", "<median", ">median"], ["", "", ""]]),
    ]
    for what, got, want in cases:
        if isinstance(want, list) and want and isinstance(want[0], float):
            for i, (a, b) in enumerate(zip(got, want)):
                expect(f"{what} [{i}]", a, b)
        else:
            expect(what, got, want)
    inst = read_instance(os.path.join(instances, X))
    expect("record without a manifest", anytime_worker.manifest_row(instances, X, inst),
           {"family": "g", "weighted": "0", "best_known_cost": "", "optimal": "0"})

    with tempfile.TemporaryDirectory() as tmp:
        results = os.path.join(tmp, "results")
        shutil.copytree(os.path.join(FIELD, "records"), results)
        run = subprocess.run([sys.executable, DRIVER, "--report-only", "--no-plot", "--instances", instances,
                              "--results", results, "--limit", "10", "--programs", "drift-lin,drift-ls",
                              "--peers", "", "--before", "unused"], capture_output=True, text=True)
        expect("driver exit status without a manifest", (run.returncode, run.stderr.count("Traceback")), (0, 0))
        report = open(os.path.join(results, "report.md")).read() if run.returncode == 0 else ""
        for text in ("wins/ties/losses against the best entrant: drift-lin 1/1/1, drift-ls 0/0/3, drift-lin@before 0/0/3",
                     "wins/ties/losses against drift-ls at the limit: drift-lin 3/1/0",
                     "wins/ties/losses against the build before at the limit: drift-lin 3/1/0",
                     "while this run's limit is 10 s"):
            if text not in run.stdout:
                failures.append(f"driver output lacks {text!r}:\n{run.stdout}{run.stderr}")
        for text in ("| `g/x.wcnf` | 10 | 10/14 (9) | 10 =best (1.00) | 14 =median (0.73) | 12 <median (0.85) |",
                     f"| best entrant (60 s) | {(1 + 19 / 21) / 2:.3f} |", "### g (2)", "| drift-lin | 1.000 | 1/1/0 | 2/0/0 | 2/0/0 | 2/0/0 |"):
            if text not in report:
                failures.append(f"report lacks {text!r}:\n{report}")


def threads():
    """A program on four threads against itself on one; the driver's run of N-thread
    commands keeps to --jobs cores."""
    instances = os.path.join(FIELD, "instances")
    with tempfile.TemporaryDirectory() as tmp:
        results = os.path.join(tmp, "results")
        shutil.copytree(os.path.join(FIELD, "records"), results)
        for name in os.listdir(results):
            if not name.startswith("drift-lin__"):
                continue
            with open(os.path.join(results, name)) as f:
                record = json.load(f)
            change = {"g/x.wcnf": -1, "g/y.wcnf": 1}.get(record["path"], 0)
            record.update(program="drift-lin@t4", threads=4, final=record["final"] + change,
                          solution=record["solution"] + change)
            record["timeline"][-1][1] += change
            with open(os.path.join(results, name.replace("drift-lin__", "drift-lin@t4__")), "w") as f:
                json.dump(record, f)
        r = anytime_report.Results(anytime_report.load(results), [1, 10], ["drift-lin", "drift-lin@t4"])
        expect("names", [anytime_report.with_threads("drift-lin", t) for t in (1, 4)], ["drift-lin", "drift-lin@t4"])
        expect("thread counts", [anytime_report.threads_in(n) for n in ("drift-lin", "drift-lin@t8", "drift-lin@before")],
               [1, 8, 1])
        expect("one thread of", [r.one_thread_of(p) for p in ("drift-lin", "drift-lin@t4")], [None, "drift-lin"])
        expect("four threads against one", r.against(r.instances, "drift-lin@t4", "drift-lin"), (1, 2, 1))
        run = subprocess.run([sys.executable, DRIVER, "--report-only", "--no-plot", "--instances", instances,
                              "--results", results, "--limit", "10", "--programs", "drift-lin", "--threads", "1,4",
                              "--peers", ""], capture_output=True, text=True)
        expect("driver with threads", (run.returncode, run.stderr.count("Traceback")), (0, 0))
        if "wins/ties/losses against one thread at the limit: drift-lin@t4 1/2/1" not in run.stdout:
            failures.append(f"driver output lacks the one-thread line:\n{run.stdout}{run.stderr}")

        # Commands of 1, 2 and 3 threads on 3 cores: never more than 3 busy
        # (each logs its thread count when it starts and, negated, when it ends).
        log = os.path.join(tmp, "log")
        script = ("import json, sys, time; open(sys.argv[1], 'a').write(f'{time.monotonic()} {sys.argv[4]}\\n');"
                  "time.sleep(0.2); open(sys.argv[1], 'a').write(f'{time.monotonic()} -{sys.argv[4]}\\n');"
                  "print(json.dumps({'program': 'p' + sys.argv[2], 'path': 'x'}))")
        import anytime  # noqa: E402
        commands = [[sys.executable, "-c", script, log, str(i), "--threads", str(1 + i % 3)] for i in range(9)]
        anytime.run_local(commands, 3, os.path.join(tmp, "local"), anytime.Progress(len(commands)))
        busy, most = 0, 0
        for line in sorted(open(log), key=lambda l: float(l.split()[0])):
            change = line.split()[1]
            busy += -int(change[1:]) if change.startswith("-") else int(change)
            most = max(most, busy)
        expect("cores busy at most", most <= 3, True)
        expect("records kept", len(os.listdir(os.path.join(tmp, "local"))), 9)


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
field()
threads()
peer_output()
print("\n".join(failures) or "all anytime report checks passed")
sys.exit(1 if failures else 0)
