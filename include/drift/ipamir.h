/* The incremental MaxSAT interface of the MaxSAT Evaluation's incremental
 * track, as C functions over a drift solver.
 *
 * Literals are non-zero int32_t values above INT32_MIN: v is variable v
 * true, -v is it false. Hard clauses are added literal by literal and ended
 * by 0. A soft literal of weight w costs w when it is true; a soft clause C
 * is given as the hard clause (C or b) with b a soft literal. Clauses, soft
 * literals, weight changes and assumptions may be given between solves; the
 * assumptions hold for the next solve only.
 *
 * ipamir_solve returns
 *    0  stopped before any solution satisfied the hard clauses
 *   10  no assignment satisfies the hard clauses and the assumptions
 *   20  stopped with a solution that is not proved optimal
 *   30  an optimal solution was found
 *   40  the call sequence is not supported (a literal of 0 or INT32_MIN
 *       given as one, a hard clause not ended by 0, a weight of 0, weights
 *       whose sum leaves 64 bits); the message is on standard error, the
 *       solver keeps the state it had before the refused call (a refused
 *       literal of a hard clause leaves out the whole clause: the literals
 *       before it and those after it up to the clause's 0), and the
 *       assumptions go with this solve as with any other
 * ipamir_val_obj and ipamir_val_lit may be called after 20 or 30 only.
 */
#ifndef DRIFT_IPAMIR_H
#define DRIFT_IPAMIR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The solver's name and version. */
const char* ipamir_signature(void);

/* A new solver; NULL when there is no memory for one. */
void* ipamir_init(void);

/* Frees the solver. */
void ipamir_release(void* solver);

/* Adds lit to the current hard clause; 0 ends the clause. */
void ipamir_add_hard(void* solver, int32_t lit_or_zero);

/* Makes lit soft with this weight (true costs weight), or changes its
 * weight when it is soft already. */
void ipamir_add_soft_lit(void* solver, int32_t lit, uint64_t weight);

/* Assumes lit true during the next solve. */
void ipamir_assume(void* solver, int32_t lit);

/* Solves: 0, 10, 20, 30 or 40 as above. */
int ipamir_solve(void* solver);

/* The sum of the weights of the soft literals true in the solution (after
 * 20 or 30; otherwise UINT64_MAX). */
uint64_t ipamir_val_obj(void* solver);

/* lit when lit is true in the solution, -lit when it is false, 0 when its
 * value does not matter (after 20 or 30; otherwise 0). */
int32_t ipamir_val_lit(void* solver, int32_t lit);

/* Sets a callback that the solve polls; a non-zero answer stops the solve.
 * A null terminate removes it. */
void ipamir_set_terminate(void* solver, void* state, int (*terminate)(void* state));

#ifdef __cplusplus
}
#endif

#endif /* DRIFT_IPAMIR_H */
