// Heap bytes in use after each stage of setting up a hybrid run on one file:
// the local search's instance and arrays, the MaxSAT formula built from them,
// and the SAT solver the program's algorithm builds from the formula.
//
// Usage: memory_parts_lin FILE (or memory_parts_cor FILE)
// Prints: "clauses N literals L local_search B formula B solver B" (bytes).
#include <malloc.h>

#include <cstdio>
#include <string>

#include "bridge.h"
#include "rambler.h"

namespace {
long long heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  long long start = heap_in_use();
  static Rambler r;
  std::string error;
  if (r.read_instance(argv[1], error) != Rambler::ReadStatus::ok) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  long long literals = 0;
  for (int c = 0; c < r.clause_count(); ++c) literals += r.clause_length(c);
  long long after_read = heap_in_use();

  // The formula as the bridge builds it.
  pelorus::MaxSATFormula* formula = formula_of(r);
  long long after_formula = heap_in_use();
  ImprovementAlgorithm* algorithm = MEMORY_PARTS_LINEAR ? make_linear_search_improvement() : make_correction_set_improvement();
  algorithm->build(formula, r.is_weighted());
  long long after_solver = heap_in_use();
  std::printf("clauses %d literals %lld local_search %lld formula %lld solver %lld\n", r.clause_count(), literals,
              after_read - start, after_formula - after_read, after_solver - after_formula);
  return 0;
}
