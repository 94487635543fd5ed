"""The anytime benchmark's numbers from its run results, and the table, report and plot.

A run result is one JSON record of anytime_worker.py. The numbers:
  * best known cost of an instance: the lowest of the manifest's and of every
    solution of this run (a v line that satisfies every hard clause, costed by
    the checker), as the MaxSAT Evaluation counts every entrant;
  * score of a run at a time mark: (best known + 1) / (cost + 1) for the last
    o line at or before the mark, and for the final solution at the limit; 0
    without a solution, for a failed run, or for a void answer;
  * wins, ties and losses of each program against the better peer (the higher
    score of clasp and z3) at each mark;
  * proofs: runs that ended "OPTIMUM FOUND" or "UNSATISFIABLE" with no wrong claim;
  * wrong answers, counted apart: an answer the checker rejects, a claimed
    optimum above a cost found, an unsatisfiability claim where a model is
    known. They void the answer (score 0), except a wrong claim about a
    genuine solution, such as an o line above its model's cost (clasp's
    relaxation literals can stay true on satisfied soft clauses), which keeps
    the solution's score.
  * the field: where an instance's own folder holds reference-60s.csv, the
    best and the median cost the MaxSAT Evaluation's anytime entrants reached
    in 60 s; the entrants' best counts into the best known cost, each
    program's cost at the limit is judged against the best and the median
    entrant (no solution is a loss), and the best and the median entrant get
    the score they would have;
  * wins, ties and losses of each hybrid against drift-ls (of its own build
    and thread count), of each program of this build against the same
    program of the --before build (named PROGRAM@before), and of each program
    on N threads (named PROGRAM@tN) against itself on one thread, by the
    score at the limit.
Instances nobody found a model of count for proofs and wrong answers only.
"""
import csv
import json
import os
import statistics

PEERS = ("clasp", "z3")
PROVEN = ("OPTIMUM FOUND", "UNSATISFIABLE")
TIE = 1e-12
LOCAL_SEARCH = "drift-ls"
BEFORE = "@before"
THREADS = "@t"
REFERENCE = "reference-60s.csv"
REFERENCE_SECONDS = 60
FIELD = ("best", "median")


def with_threads(program, threads):
    """The name of a drift program's runs on `threads` threads."""
    return program if threads == 1 else f"{program}{THREADS}{threads}"


def threads_in(name):
    """The thread count of a run's name (1 without @tN)."""
    for part in name.split("@")[1:]:
        if part[:1] == "t" and part[1:].isdigit():
            return int(part[1:])
    return 1


def load(directory):
    records = []
    for base, _, files in os.walk(directory):
        for name in sorted(files):
            if name.endswith(".json"):
                with open(os.path.join(base, name)) as f:
                    record = json.load(f)
                if isinstance(record, dict) and "program" in record and "path" in record:
                    records.append(record)
    return records


def _reference_cost(text):
    text = (text or "").strip()
    return int(text) if text.isdigit() else None


def read_reference(instances, paths):
    """The field's results of every instance (a path relative to instances) whose own folder
    holds a reference file: {path: {"evaluation", "entrants", "best", "median"}}, a cost
    None where no entrant found a solution."""
    tables, reference = {}, {}
    for path in paths:
        folder, name = os.path.split(os.path.join(instances, path))
        if folder not in tables:
            tables[folder] = {}
            if os.path.exists(os.path.join(folder, REFERENCE)):
                with open(os.path.join(folder, REFERENCE)) as f:
                    tables[folder] = {row["instance"]: row for row in csv.DictReader(f)}
        row = tables[folder].get(name)
        if row is not None:
            reference[path] = {"evaluation": row["evaluation"], "entrants": int(row["entrants"]),
                               "best": _reference_cost(row["best_60s"]),
                               "median": _reference_cost(row["median_60s"])}
    return reference


def _tally(outcomes):
    """(wins, ties, losses) of a list of +1, 0, -1."""
    return outcomes.count(1), outcomes.count(0), outcomes.count(-1)


def _compare_costs(cost, other):
    """+1 when cost is the better one, 0 for equal, -1 for worse; no solution (None) is worst."""
    if cost == other:
        return 0
    if other is None:
        return 1
    if cost is None:
        return -1
    return 1 if cost < other else -1


def mark_label(mark, limit):
    return f"limit ({limit:g} s)" if mark == limit else f"{mark:g} s"


class Results:
    """The records of one benchmark run, indexed by instance and program."""

    def __init__(self, records, marks, order=(), reference=None):
        self.runs = {(r["path"], r["program"]): r for r in records}
        self.limit = max(r["limit"] for r in records)
        self.marks = sorted({m for m in marks if m < self.limit} | {self.limit})
        self.instances = sorted({r["path"] for r in records})
        present = {r["program"] for r in records}
        rank = {name: i for i, name in enumerate(order)}
        self.programs = sorted((p for p in present if p not in PEERS), key=lambda p: (rank.get(p, len(rank)), p))
        self.peers = [p for p in PEERS if p in present]
        self.meta = {r["path"]: r for r in records}
        self.reference = {p: row for p, row in (reference or {}).items() if p in self.meta}
        self.best = {path: self._best_known(path) for path in self.instances}
        verdicts = {key: self._wrong(key) for key in self.runs}
        self.wrong = {key: reason for key, (reason, _) in verdicts.items()}
        self.void = {key: void for key, (_, void) in verdicts.items()}

    @staticmethod
    def answer(r):
        """The cost of a run's final solution: its v line's own cost, recomputed by the checker."""
        if "solution" in r:
            return r["solution"]
        return None if r.get("error") else r.get("final")

    def _best_known(self, path):
        costs = []
        manifest = self.meta[path]["manifest_best"]
        if manifest not in ("", None, "UNSAT_HARD"):
            costs.append(int(manifest))
        if self.reference.get(path, {}).get("best") is not None:
            costs.append(self.reference[path]["best"])
        for (p, program), r in self.runs.items():
            if p != path or r.get("failure") or r.get("not_read"):
                continue
            costs += [self.answer(x) for x in [r] + r.get("runs", []) if self.answer(x) is not None]
        return min(costs) if costs else None

    def _wrong(self, key):
        """(reason, void): why a run's answer is wrong, or None; void when it scores 0.

        A wrong claim about a genuine solution (an o line that is not its
        model's cost) is named but the solution keeps its score; an answer that
        is no solution, a false optimum and a false unsatisfiability score 0."""
        r = self.runs[key]
        best = self.best[key[0]]
        for x in [r] + r.get("runs", []):
            status, claimed = x.get("status"), x.get("final", x.get("cost"))
            if x.get("error"):
                return x["error"], self.answer(x) is None
            if status == "OPTIMUM FOUND" and best is not None and claimed is not None and claimed > best:
                return f"claimed optimum {claimed}, but {best} was found", True
            if status == "UNSATISFIABLE" and best is not None:
                return f"claimed unsatisfiable, but a model of cost {best} was found", True
        return None, False

    def cost_at(self, key, mark):
        r = self.runs.get(key)
        if r is None or self.void[key] or r.get("failure") or r.get("not_read"):
            return None
        if mark >= self.limit:
            return self.answer(r)
        before = [c for t, c in r.get("timeline", []) if t <= mark]
        return before[-1] if before else None

    def score(self, path, program, mark):
        best, cost = self.best[path], self.cost_at((path, program), mark)
        if best is None or cost is None:
            return 0.0
        return (best + 1) / (cost + 1)

    def scored(self, paths):
        return [p for p in paths if self.best[p] is not None]

    def peer_score(self, path, mark):
        return max((self.score(path, p, mark) for p in self.peers), default=0.0)

    def best_peer(self, path):
        scores = {p: self.score(path, p, self.limit) for p in self.peers}
        top = max(scores.values(), default=0.0)
        if top == 0.0:
            return "-"
        return "=".join(p for p in self.peers if abs(scores[p] - top) <= TIE)

    def mean_score(self, paths, program, mark):
        paths = self.scored(paths)
        return sum(self.score(p, program, mark) for p in paths) / len(paths) if paths else 0.0

    @staticmethod
    def _versus(score, other):
        return 1 if score - other > TIE else -1 if score - other < -TIE else 0

    def against_peer(self, paths, program, mark):
        """(wins, ties, losses) of program against the better peer at mark."""
        return _tally([self._versus(self.score(path, program, mark), self.peer_score(path, mark))
                       for path in self.scored(paths)])

    def against(self, paths, program, other):
        """(wins, ties, losses) of program against another program at the limit."""
        return _tally([self._versus(self.score(path, program, self.limit), self.score(path, other, self.limit))
                       for path in self.scored(paths)])

    def local_search_of(self, program):
        """The drift-ls a hybrid is judged against (of the same build), or None."""
        build = program[program.index("@"):] if "@" in program else ""
        if program.split("@")[0] == LOCAL_SEARCH or LOCAL_SEARCH + build not in self.programs:
            return None
        return LOCAL_SEARCH + build

    def one_thread_of(self, program):
        """The same program on one thread, for a program on several, or None."""
        if threads_in(program) == 1:
            return None
        base = program.replace(f"{THREADS}{threads_in(program)}", "")
        return base if base in self.programs else None

    def before_of(self, program):
        return program + BEFORE if BEFORE not in program and program + BEFORE in self.programs else None

    def with_reference(self, paths):
        return [p for p in self.scored(paths) if p in self.reference]

    def field_score(self, path, which):
        """The score the best or the median entrant would get at its 60 s."""
        cost = self.reference[path][which]
        return 0.0 if cost is None else (self.best[path] + 1) / (cost + 1)

    def mean_field_score(self, paths, which):
        paths = self.with_reference(paths)
        return sum(self.field_score(p, which) for p in paths) / len(paths) if paths else 0.0

    def mean_score_with_reference(self, paths, program):
        paths = self.with_reference(paths)
        return sum(self.score(p, program, self.limit) for p in paths) / len(paths) if paths else 0.0

    def against_field(self, paths, program, which):
        """(wins, ties, losses) of program's cost at the limit against the best or the median entrant."""
        return _tally([_compare_costs(self.cost_at((p, program), self.limit), self.reference[p][which])
                       for p in self.with_reference(paths)])

    def verdict(self, path, program):
        """Where program's cost at the limit stands in the field: "<best", "=best", "<median",
        "=median", ">median"; empty without a reference or a solution."""
        cost = self.cost_at((path, program), self.limit)
        if path not in self.reference or cost is None:
            return ""
        for which in FIELD:
            field = self.reference[path][which]
            if field is None or cost < field:
                return f"<{which}"
            if cost == field:
                return f"={which}"
        return ">median"

    def proofs(self, paths, program):
        return sum(1 for p in paths if (p, program) in self.runs and not self.wrong[(p, program)]
                   and self.runs[(p, program)].get("status") in PROVEN)

    def wrong_runs(self, paths, program):
        return [p for p in paths if (p, program) in self.runs and self.wrong[(p, program)]]

    def peak_mb(self, paths, program):
        peaks = [self.runs[(p, program)].get("peak_kb", 0) / 1024 for p in paths if (p, program) in self.runs]
        peaks = [x for x in peaks if x > 0]
        return (statistics.median(peaks), max(peaks)) if peaks else (0.0, 0.0)

    def families(self):
        groups = {}
        for path in self.instances:
            groups.setdefault(self.meta[path]["family"], []).append(path)
        return groups

    def everyone(self):
        return self.programs + self.peers


def _cost_cell(results, path, program):
    r = results.runs.get((path, program))
    if r is None:
        return "-"
    if r.get("not_read"):
        return "not read"
    if results.void[(path, program)]:
        return "WRONG"
    if r.get("failure"):
        return "failed"
    if r.get("status") == "UNSATISFIABLE":
        return "unsat*"
    cost = results.answer(r)
    flag = "!" if results.wrong[(path, program)] else "*" if r.get("status") in PROVEN else ""
    return "-" if cost is None else f"{cost}{flag}"


def _wtl(counts):
    return "/".join(map(str, counts))


def _field_cell(results, path):
    ref = results.reference.get(path)
    if ref is None:
        return "-"
    return "/".join("-" if ref[w] is None else str(ref[w]) for w in FIELD) + f" ({ref['entrants']})"


def _instance_cell(results, path, program):
    """Cost of the final solution, its standing in the field and its score at the limit."""
    verdict = results.verdict(path, program)
    return (f"{_cost_cell(results, path, program)}{' ' + verdict if verdict else ''} "
            f"({results.score(path, program, results.limit):.2f})")


def _field_note(results):
    """What the field is and, when the limit is not the field's time, that it is not."""
    if not results.reference:
        return ""
    rows = results.reference.values()
    evaluations = ", ".join(sorted({r["evaluation"] for r in rows}))
    note = (f"The field: {len(results.reference)} instances with the results of the anytime entrants "
            f"({evaluations}; {min(r['entrants'] for r in rows)} to {max(r['entrants'] for r in rows)} "
            f"entrants) at {REFERENCE_SECONDS} s")
    if results.limit != REFERENCE_SECONDS:
        note += f", while this run's limit is {results.limit:g} s: the costs compared are of different times"
    return note + "."


def table(results):
    """The per-instance table and the summary lines, as text."""
    names = results.everyone()
    width = max([26] + [len(n) + 2 for n in names])
    out = ["instance".ljust(56) + "best".rjust(10) + "field best/median".rjust(22)
           + "".join(n.rjust(width) for n in names) + "  best peer" * bool(results.peers)]
    for path in results.instances:
        best = results.best[path]
        cells = "".join(_instance_cell(results, path, n).rjust(width) for n in names)
        out.append(path[:55].ljust(56) + ("-" if best is None else str(best)).rjust(10)
                   + _field_cell(results, path).rjust(22) + cells
                   + ("  " + results.best_peer(path)) * bool(results.peers))
    out.append("(cost of the final solution, its place in the field and (score at the limit); "
               "* proven, ! a wrong claim about a genuine solution; field: costs at "
               f"{REFERENCE_SECONDS} s (entrants))")
    out.append("")
    paths = results.instances
    n = len(results.scored(paths))
    for mark in results.marks:
        label = mark_label(mark, results.limit)
        out.append(f"mean score at {label} ({n} instances): " + ", ".join(
            f"{p} {results.mean_score(paths, p, mark):.3f}" for p in names))
    if results.peers:
        for mark in results.marks:
            label = mark_label(mark, results.limit)
            out.append(f"wins/ties/losses against the better peer at {label}: " + ", ".join(
                f"{p} {_wtl(results.against_peer(paths, p, mark))}" for p in results.programs))
    if results.with_reference(paths):
        out.append(_field_note(results))
        m = len(results.with_reference(paths))
        out.append(f"mean score at the limit on the {m} instances of the field: " + ", ".join(
            [f"{w} entrant {results.mean_field_score(paths, w):.3f}" for w in FIELD]
            + [f"{p} {results.mean_score_with_reference(paths, p):.3f}" for p in names]))
        for which in FIELD:
            out.append(f"wins/ties/losses against the {which} entrant: " + ", ".join(
                f"{p} {_wtl(results.against_field(paths, p, which))}" for p in names))
    for title, other in (("drift-ls", results.local_search_of), ("the build before", results.before_of),
                         ("one thread", results.one_thread_of)):
        pairs = [(p, other(p)) for p in results.programs if other(p)]
        if pairs:
            out.append(f"wins/ties/losses against {title} at the limit: " + ", ".join(
                f"{p} {_wtl(results.against(paths, p, q))}" for p, q in pairs))
    out.append("proofs (optimum or unsatisfiable): " + ", ".join(
        f"{p} {results.proofs(paths, p)}" for p in names))
    out.append("wrong answers: " + ", ".join(f"{p} {len(results.wrong_runs(paths, p))}" for p in names))
    for p in names:
        for path in results.wrong_runs(paths, p):
            out.append(f"  WRONG {p} {path}: {results.wrong[(path, p)]}")
    return "\n".join(out)


def _summary_rows(results, paths):
    rows = []
    for p in results.everyone():
        scores = [f"{results.mean_score(paths, p, m):.3f}" for m in results.marks]
        wtl = _wtl(results.against_peer(paths, p, results.limit)) if p in results.programs else ""
        median, peak = results.peak_mb(paths, p)
        wrong = results.wrong_runs(paths, p)
        rows.append([p] + scores + ([wtl] if results.peers else [])
                    + [str(results.proofs(paths, p)), str(len(wrong)), f"{median:.0f} / {peak:.0f}"])
    return rows


def _standing(results, paths):
    """The table of each program against the field, drift-ls and the build before; empty when
    there is nothing to compare with."""
    field = bool(results.with_reference(paths))
    local = any(results.local_search_of(p) for p in results.programs)
    before = any(results.before_of(p) for p in results.programs)
    threads = any(results.one_thread_of(p) for p in results.programs)
    if not (field or local or before or threads):
        return []
    header = ["program"]
    if field:
        header += [f"score at the limit, instances with the field: {len(results.with_reference(paths))}",
                   "W/T/L vs best entrant", "W/T/L vs median entrant"]
    header += ["W/T/L vs drift-ls"] * local + ["W/T/L vs before"] * before + ["W/T/L vs one thread"] * threads
    rows = []
    for p in results.everyone():
        row = [p]
        if field:
            row += [f"{results.mean_score_with_reference(paths, p):.3f}"] + [
                _wtl(results.against_field(paths, p, w)) for w in FIELD]
        for wanted, other in ((local, results.local_search_of), (before, results.before_of),
                              (threads, results.one_thread_of)):
            if wanted:
                row.append(_wtl(results.against(paths, p, other(p))) if other(p) else "")
        rows.append(row)
    if field:
        blank = [""] * (len(header) - 2)
        rows += [[f"{w} entrant ({REFERENCE_SECONDS} s)", f"{results.mean_field_score(paths, w):.3f}"] + blank
                 for w in FIELD]
    return [_markdown_table(header, rows), ""]


def _markdown_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def markdown(results, command, plot_name):
    marks = [mark_label(m, results.limit) for m in results.marks]
    header = (["program"] + [f"score {m}" for m in marks]
              + ["W/T/L vs better peer at the limit"] * bool(results.peers)
              + ["proofs", "wrong", "peak MB median / max"])
    paths = results.instances
    field_text = ""
    if results.reference:
        field_text = (" " + _field_note(results) + " Best known then also counts the best entrant's cost; "
                      "W/T/L vs an entrant compares the cost at the limit with the entrant's (no "
                      "solution loses); an entrant's score is the one its cost would get.")
    out = ["# Anytime benchmark", "",
           f"Command: `{command}`", "",
           f"{len(paths)} instances ({len(results.scored(paths))} with a known cost), limit "
           f"{results.limit:g} s. Score: (best known + 1) / (cost + 1), averaged over the instances "
           "with a known cost; 0 without a solution or for a void answer (no solution, a false "
           "optimum or a false unsatisfiability). Best known: the lowest of the manifest's cost and "
           "every solution of this run. W/T/L: instances where the program scores above, equal to, "
           "below the better of the peers (or drift-ls of the same build, or the same program "
           f"of the build before, named PROGRAM{BEFORE}). Proofs: runs ending \"OPTIMUM FOUND\" or "
           "\"UNSATISFIABLE\" with no wrong claim. Wrong answers include wrong claims about genuine "
           "solutions (an o line that is not the model's cost), which keep the solution's score. "
           "clasp runs with --quiet=1,0 and gets SIGTERM at the limit; z3 runs once per mark with "
           "that mark as its timeout (its parse time not counted); every answer is checked by "
           "tests/tools/check_answer.py." + field_text, "",
           "## Overall", "", _markdown_table(header, _summary_rows(results, paths)), ""]
    out += _standing(results, paths)
    if results.peers:
        out += ["Wins / ties / losses against the better peer at each mark:", "",
                _markdown_table(["program"] + marks, [
                    [p] + [_wtl(results.against_peer(paths, p, m)) for m in results.marks]
                    for p in results.programs]), ""]
    if plot_name:
        out += [f"![score against time]({plot_name})", "",
                "Mean score against time; z3's curve moves only at the marks and where it ends proven.", ""]
    out += ["## Per family", ""]
    for family, fpaths in sorted(results.families().items()):
        out += [f"### {family} ({len(fpaths)})", "", _markdown_table(header, _summary_rows(results, fpaths)), ""]
        out += _standing(results, fpaths)
    out += ["## Wrong answers", ""]
    wrong = [(p, path) for p in results.everyone() for path in results.wrong_runs(paths, p)]
    out += [f"- {p} on `{path}`: {results.wrong[(path, p)]}" for p, path in wrong] or ["None."]
    out += ["", "## Runs without an answer", ""]
    missing = []
    for (path, p), r in sorted(results.runs.items()):
        if r.get("not_read"):
            missing.append((p, path, f"not read: {r['not_read']}"))
        if r.get("failure"):
            missing.append((p, path, r["failure"]))
        missing += [(p, path, f"{run['failure']} (timeout {run['mark']:g} s)")
                    for run in r.get("runs", []) if run.get("failure")]
    out += [f"- {p} on `{path}`: {why}" for p, path, why in missing] or ["None."]
    names = results.everyone()
    out += ["", "## Per instance", "",
            "Cost of the final solution, its place among the entrants at "
            f"{REFERENCE_SECONDS} s (<best: below the best entrant's cost, =best, <median, =median, "
            ">median) and (score at the limit); * proven, ! a wrong claim about a genuine solution. "
            "Field: the best / median entrant's cost (entrants).", ""]
    rows = [[f"`{path}`", "-" if results.best[path] is None else str(results.best[path]),
             _field_cell(results, path)] + [_instance_cell(results, path, n) for n in names]
            + [results.best_peer(path)] * bool(results.peers) for path in paths]
    out += [_markdown_table(["instance", "best", "field"] + names + ["best peer"] * bool(results.peers), rows), ""]
    out += ["Peak memory in MB:", ""]
    rows = [[f"`{path}`"] + [f"{results.runs.get((path, n), {}).get('peak_kb', 0) / 1024:.0f}" for n in names]
            for path in paths]
    out += [_markdown_table(["instance"] + names, rows), ""]
    return "\n".join(out)


def score_curves(results, points=200):
    """Mean score of each program on a logarithmic time grid up to the limit."""
    low = 0.01
    grid = [low * (results.limit / low) ** (i / (points - 1)) for i in range(points)]
    paths = results.scored(results.instances)
    curves = {}
    for p in results.everyone():
        curves[p] = [sum(results.score(path, p, t) for path in paths) / len(paths) if paths else 0.0
                     for t in grid]
    return grid, curves


def plot(curves_file, png):
    """Draws the curves score_curves wrote as JSON (run apart: matplotlib may live
    in another interpreter than the benchmark's)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    with open(curves_file) as f:
        data = json.load(f)
    fig, ax = plt.subplots(figsize=(8, 5))
    for p, values in data["curves"].items():
        ax.step(data["grid"], values, where="post", label=p, linestyle="--" if p in PEERS else "-")
    ax.set_xscale("log")
    ax.set_xlabel("seconds")
    ax.set_ylabel("mean score")
    ax.set_ylim(0, 1.02)
    ax.set_title(f"Anytime score against time, {data['instances']} instances")
    for m in data["marks"]:
        ax.axvline(m, color="grey", linewidth=0.5)
    ax.legend()
    ax.grid(True, which="both", alpha=0.3)
    fig.savefig(png, dpi=120, bbox_inches="tight")
    plt.close(fig)


def write_curves(results, path):
    grid, curves = score_curves(results)
    with open(path, "w") as f:
        json.dump({"grid": grid, "curves": curves, "marks": results.marks,
                   "instances": len(results.scored(results.instances))}, f)


if __name__ == "__main__":
    import sys
    plot(sys.argv[1], sys.argv[2])
