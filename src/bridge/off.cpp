// The hand-over points to the SAT-based side, switched off: the local search
// runs alone.
#include <vector>

#include "rambler.h"

void Rambler::initPelorus() {}
void Rambler::improvement_block(std::vector<int>&) {}
void Rambler::recoverLastSolution() {}
void Rambler::complete_search_block(std::vector<int>&) {}
