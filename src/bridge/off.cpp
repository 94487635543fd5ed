// The hand-over points to the SAT-based side, switched off: the local search
// runs alone. For the local-search tests and the reader's fuzz target, which
// link the engine without the SAT side.
#include <vector>

#include "rambler.h"

void Rambler::initPelorus() {}
void Rambler::improvement_block(std::vector<int>&) {}
void Rambler::recoverLastSolution() {}
void Rambler::complete_search_block(std::vector<int>&) {}
void Rambler::take_implied_clauses() { implied_taken = true; }
void Rambler::free_sat_side() {}
void Rambler::take_shared_best() {}
void Rambler::offer_best_to_shared(const char*) {}
uint64_t Rambler::sat_side_conflicts() const { return 0; }
long long Rambler::sat_side_lower_bound() const { return 0; }
