/* A first program on drift's incremental C interface (drift/ipamir.h).
 *
 * Three items cost 3, 5 and 4; we must take item 1 or item 2, and item 2
 * or item 3. Variable i is "item i is taken", each price is a soft literal
 * (a soft literal costs its weight when it is true), each rule a hard
 * clause. The program solves, adds a clause, solves under an assumption
 * and solves again, printing each answer:
 *
 *   drift VERSION
 *   solve 1: optimum, cost 5, values -1 2 -3
 *   solve 2 (item 2 forbidden): optimum, cost 7, values 1 -2 3
 *   solve 3 (and item 3 assumed not taken): infeasible
 *   solve 4 (the assumption is gone): optimum, cost 7, values 1 -2 3
 *
 * Build it against an installed drift with pkg-config:
 *   cc incremental.c $(pkg-config --cflags --libs drift) -o incremental
 */
#include <drift/ipamir.h>
#include <stdio.h>
#include <time.h>

/* Each solve polls this callback with the state given to
 * ipamir_set_terminate; a non-zero answer stops the solve with the best
 * solution found so far. Here the state is a deadline. */
static int out_of_time(void* state) {
  const time_t* deadline = (const time_t*)state;
  return time(NULL) >= *deadline;
}

/* Solves for 10 seconds at most (the solves of this small instance prove
 * their answers long before) and prints one line: the answer and, with a
 * solution, its cost and the value of each variable (v when it is true,
 * -v when false). */
static void solve_and_print(void* solver, time_t* deadline, const char* title) {
  *deadline = time(NULL) + 10;
  int answer = ipamir_solve(solver);
  printf("%s: ", title);
  switch (answer) {
    case 30: printf("optimum"); break;                       /* proved optimal */
    case 20: printf("feasible, not proved optimal"); break;  /* stopped with a solution */
    case 10: printf("infeasible\n"); return;                 /* none under the assumptions */
    case 0: printf("stopped before any solution\n"); return;
    default: printf("refused (see standard error)\n"); return; /* 40: a bad call */
  }
  printf(", cost %llu, values", (unsigned long long)ipamir_val_obj(solver));
  for (int32_t v = 1; v <= 3; ++v) printf(" %d", (int)ipamir_val_lit(solver, v));
  printf("\n");
}

int main(void) {
  printf("%s\n", ipamir_signature());
  void* solver = ipamir_init();
  if (solver == NULL) return 1;
  time_t deadline;
  ipamir_set_terminate(solver, &deadline, out_of_time);

  /* Hard clauses, one literal at a time, each ended by 0. */
  ipamir_add_hard(solver, 1);  /* item 1 or item 2 */
  ipamir_add_hard(solver, 2);
  ipamir_add_hard(solver, 0);
  ipamir_add_hard(solver, 2);  /* item 2 or item 3 */
  ipamir_add_hard(solver, 3);
  ipamir_add_hard(solver, 0);

  /* Soft literals: taking item i costs its price. */
  ipamir_add_soft_lit(solver, 1, 3);
  ipamir_add_soft_lit(solver, 2, 5);
  ipamir_add_soft_lit(solver, 3, 4);
  solve_and_print(solver, &deadline, "solve 1");

  /* Clauses may be added between solves: item 2 is no longer available. */
  ipamir_add_hard(solver, -2);
  ipamir_add_hard(solver, 0);
  solve_and_print(solver, &deadline, "solve 2 (item 2 forbidden)");

  /* An assumption holds for the next solve only. */
  ipamir_assume(solver, -3);
  solve_and_print(solver, &deadline, "solve 3 (and item 3 assumed not taken)");
  solve_and_print(solver, &deadline, "solve 4 (the assumption is gone)");

  ipamir_release(solver);
  return 0;
}
