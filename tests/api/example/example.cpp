// Solves hard (1 or 2), soft (-1) of weight 3 and (-2) of weight 5; prints
// "optimum 3 1 -2".
#include <drift/drift.h>

#include <cstdio>

int main() {
  drift::Solver solver;
  solver.add_hard({1, 2});
  solver.add_soft({-1}, 3);
  solver.add_soft({-2}, 5);
  const drift::Result result = solver.solve();
  std::printf("%s %lld", drift::to_string(result.status), static_cast<long long>(result.cost));
  for (int literal : result.model.literals()) std::printf(" %d", literal);
  std::printf("\n");
  return 0;
}
