#!/usr/bin/env python3
"""A first program on drift's Python module: the cheapest vertex cover of a
small weighted graph, then the same graph under changes.

A vertex cover is a set of vertices that touches every edge. Variable v is
"vertex v is in the cover"; each edge (u, v) is the hard clause [u, v] (u or
v is in), and each vertex costs its weight when it is in: the soft clause
[-v] ("v is out") of that weight, falsified when v is in. It prints:

    found a cover of cost ...    (one line for each better cover found)
    cheapest cover: optimum, cost 9, vertices [2, 3, 5, 6]
    with vertex 1 in: optimum, cost 11, vertices [1, 2, 5, 6]
    with vertices 2 and 3 out: infeasible
    vertex 5 costing 10: optimum, cost 13, vertices [2, 3, 4, 6]
    refused: ...

With drift installed below a prefix other than /usr/local, put its Python
folder on PYTHONPATH (cmake --install prints where it put the module).
"""
import drift

WEIGHTS = {1: 4, 2: 3, 3: 2, 4: 5, 5: 1, 6: 3}
EDGES = [(1, 2), (1, 3), (2, 3), (2, 4), (3, 5), (4, 5), (4, 6), (5, 6)]
SECONDS = 10  # a limit for each solve; these small ones prove their answer at once

solver = drift.Solver()
for u, v in EDGES:
    solver.add_hard([u, v])
# add_soft returns each soft clause's number, for set_weight below.
soft_clause = {v: solver.add_soft([-v], weight) for v, weight in WEIGHTS.items()}


def show(title):
    """Prints the last solve's status and its best cover, if it found one."""
    if solver.model is None:  # no solution: 'infeasible' or 'unknown'
        print(f"{title}: {solver.status}")
        return
    cover = [v for v in WEIGHTS if solver.value(v)]
    print(f"{title}: {solver.status}, cost {solver.cost}, vertices {cover}")


# on_improvement is called with the cost and the model (the list of true
# literals) of each better solution while the solve runs.
solver.solve(time_limit=SECONDS, on_improvement=lambda cost, model: print("found a cover of cost", cost))
show("cheapest cover")

# Assumptions hold for one solve only; the clauses stay.
solver.solve(assumptions=[1], time_limit=SECONDS)
show("with vertex 1 in")
solver.solve(assumptions=[-2, -3], time_limit=SECONDS)  # edge (2, 3) stays uncovered
show("with vertices 2 and 3 out")

# Weights may change between solves.
solver.set_weight(soft_clause[5], 10)
solver.solve(time_limit=SECONDS)
show("vertex 5 costing 10")

# Bad input raises ValueError (TypeError for what is no integer) and leaves
# the solver as it was.
try:
    solver.add_hard([1, 0])
except ValueError as error:
    print("refused:", error)
