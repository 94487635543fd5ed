// The local-search walk of rephasing: from the saved phases, a ProbSAT-style
// walk over the irredundant clauses (the variable to flip in a random
// falsified clause drawn with a weight falling exponentially in its break
// count), its effort bounded in occurrence visits by a share of the search's
// propagations since the last walk. Level-0 units and the assumptions of the
// running solve stay fixed. The assignment with the fewest falsified clauses
// becomes the saved and target phases; one that falsifies none is a model
// under the assumptions, which the next descent then follows without conflict.
#include <cmath>

#include "core/Solver.h"

namespace Kestrel {

namespace {

// The base of the break-count weight by average clause length (3 to 7 and
// beyond): longer clauses want a greedier walk.
double breakBase(double averageLength) {
  static constexpr double bases[] = {2.5, 2.85, 3.7, 5.1, 7.4};
  if (averageLength <= 3) return bases[0];
  if (averageLength >= 7) return bases[4];
  const int i = static_cast<int>(averageLength) - 3;
  const double t = averageLength - static_cast<int>(averageLength);
  return bases[i] + t * (bases[i + 1] - bases[i]);
}

constexpr int breakScoreEntries = 64;  // break counts from here on weigh the same (tiny)

}  // namespace

void Solver::walk() {
  WalkState& w = walkState;
  const uint64_t limit =
      static_cast<uint64_t>(walkEffort * static_cast<double>(propagations - walkPropagationsMark));
  // Too little effort to read the clauses even once: keep the phases, and
  // the effort for a later walk.
  if (limit < stats[clauses_literals] || clauses.size() == 0) return;
  walkPropagationsMark = propagations;

  // Fixed values: level-0 units and the assumptions (the solver is at level 0).
  w.value.growTo(nVars());
  w.fixed.growTo(nVars());
  for (Var v = 0; v < nVars(); v++) {
    w.fixed[v] = value(v) != l_Undef;
    w.value[v] = w.fixed[v] ? value(v) == l_True : polarity[v] == 0;
  }
  for (int i = 0; i < assumptions.size(); i++) {
    const Lit a = assumptions[i];
    const char wanted = !sign(a);
    if (w.fixed[var(a)] && w.value[var(a)] != wanted) return;  // contradictory: the search finds out
    w.fixed[var(a)] = 1;
    w.value[var(a)] = wanted;
  }
  auto isTrue = [&w](Lit p) { return w.value[var(p)] == static_cast<char>(!sign(p)); };

  // The clauses not satisfied by a fixed literal, over their open literals.
  uint64_t ticks = 0;
  w.lits.clear();
  w.start.clear();
  int alwaysFalsified = 0;
  for (int i = 0; i < clauses.size(); i++) {
    const Clause& c = ca[clauses[i]];
    if (c.mark() != 0) continue;
    ticks += static_cast<uint64_t>(c.size());
    bool satisfiedByFixed = false;
    const int begin = w.lits.size();
    for (int k = 0; k < c.size(); k++) {
      const Lit p = c[k];
      if (!w.fixed[var(p)]) {
        w.lits.push(p);
      } else if (isTrue(p)) {
        satisfiedByFixed = true;
        break;
      }
    }
    if (satisfiedByFixed) {
      w.lits.shrink(w.lits.size() - begin);
    } else if (w.lits.size() == begin) {
      alwaysFalsified++;  // false under the fixed values: no walk satisfies every clause
    } else {
      w.start.push(begin);
    }
  }
  const int nClausesWalked = w.start.size();
  w.start.push(w.lits.size());
  if (nClausesWalked == 0) return;

  // Occurrence lists.
  const int nLits = 2 * nVars();
  w.occStart.clear();
  w.occStart.growTo(nLits + 1, 0);
  for (int i = 0; i < w.lits.size(); i++) w.occStart[toInt(w.lits[i]) + 1]++;
  for (int l = 0; l < nLits; l++) w.occStart[l + 1] += w.occStart[l];
  w.occs.clear();
  w.occs.growTo(w.lits.size());
  {
    vec<int>& cursor = w.falsifiedAt;  // borrowed as the fill position of each literal; refilled below
    cursor.clear();
    cursor.growTo(nLits);
    for (int l = 0; l < nLits; l++) cursor[l] = w.occStart[l];
    for (int c = 0; c < nClausesWalked; c++)
      for (int k = w.start[c]; k < w.start[c + 1]; k++) w.occs[cursor[toInt(w.lits[k])]++] = c;
  }

  // True counts and the falsified clauses.
  w.trueCount.clear();
  w.trueCount.growTo(nClausesWalked, 0);
  w.falsifiedAt.clear();
  w.falsifiedAt.growTo(nClausesWalked, -1);
  w.falsified.clear();
  for (int c = 0; c < nClausesWalked; c++) {
    int count = 0;
    for (int k = w.start[c]; k < w.start[c + 1]; k++) count += isTrue(w.lits[k]);
    w.trueCount[c] = count;
    if (count == 0) {
      w.falsifiedAt[c] = w.falsified.size();
      w.falsified.push(c);
    }
  }

  const double base = breakBase(static_cast<double>(w.lits.size()) / nClausesWalked);
  w.breakScore.clear();
  for (int b = 0; b < breakScoreEntries; b++) w.breakScore.push(std::pow(base, -b));

  w.bestValue.clear();
  for (Var v = 0; v < nVars(); v++) w.bestValue.push(w.value[v]);
  w.flipsSinceBest.clear();
  int best = w.falsified.size();
  w.rng ^= static_cast<uint64_t>(conflicts) * 0x2545f4914f6cdd1dULL + static_cast<uint64_t>(nbWalks);
  if (w.rng == 0) w.rng = 1;

  // Variable v's true literal and its occurrences.
  auto trueLit = [&w](Var v) { return mkLit(v, w.value[v] == 0); };
  uint64_t flips = 0;
  while (w.falsified.size() > 0 && ticks < limit) {
    const int c = w.falsified[static_cast<int>(w.nextRandom() % static_cast<uint64_t>(w.falsified.size()))];
    // Weigh each literal's variable by its break count.
    w.candidates.clear();
    w.scores.clear();
    double total = 0;
    for (int k = w.start[c]; k < w.start[c + 1]; k++) {
      const Lit p = w.lits[k];
      const int t = toInt(~p);  // p is false, so ~p is its variable's true literal
      int breaks = 0;
      for (int o = w.occStart[t]; o < w.occStart[t + 1]; o++) breaks += w.trueCount[w.occs[o]] == 1;
      ticks += static_cast<uint64_t>(w.occStart[t + 1] - w.occStart[t]) + 1;
      const double score = w.breakScore[breaks < breakScoreEntries ? breaks : breakScoreEntries - 1];
      w.candidates.push(p);
      w.scores.push(score);
      total += score;
    }
    double pick = w.nextUnit() * total;
    int chosen = 0;
    while (chosen + 1 < w.candidates.size() && pick >= w.scores[chosen]) pick -= w.scores[chosen++];

    // Flip: the chosen literal becomes true.
    const Var v = var(w.candidates[chosen]);
    const Lit wasTrue = trueLit(v);
    w.value[v] ^= 1;
    flips++;
    const Lit nowTrue = ~wasTrue;
    for (int o = w.occStart[toInt(nowTrue)]; o < w.occStart[toInt(nowTrue) + 1]; o++) {
      const int d = w.occs[o];
      if (w.trueCount[d]++ == 0) {
        const int at = w.falsifiedAt[d];
        const int last = w.falsified.last();
        w.falsified[at] = last;
        w.falsifiedAt[last] = at;
        w.falsified.pop();
        w.falsifiedAt[d] = -1;
      }
    }
    for (int o = w.occStart[toInt(wasTrue)]; o < w.occStart[toInt(wasTrue) + 1]; o++) {
      const int d = w.occs[o];
      if (--w.trueCount[d] == 0) {
        w.falsifiedAt[d] = w.falsified.size();
        w.falsified.push(d);
      }
    }
    ticks += static_cast<uint64_t>(w.occStart[toInt(nowTrue) + 1] - w.occStart[toInt(nowTrue)] +
                                   w.occStart[toInt(wasTrue) + 1] - w.occStart[toInt(wasTrue)]);
    w.flipsSinceBest.push(v);
    if (w.falsified.size() < best) {
      best = w.falsified.size();
      for (int i = 0; i < w.flipsSinceBest.size(); i++) w.bestValue[w.flipsSinceBest[i]] ^= 1;
      w.flipsSinceBest.clear();
    }
  }

  nbWalks++;
  nbWalkFlips += flips;
  if (best == 0 && alwaysFalsified == 0) nbWalkModels++;
  for (Var v = 0; v < nVars(); v++) {
    if (w.fixed[v] && value(v) != l_Undef) continue;  // a level-0 unit: its phase is never read
    polarity[v] = static_cast<char>(w.bestValue[v] == 0);
    targetPhase[v] = polarity[v];
  }
  targetAssigned = 0;
}

}  // namespace Kestrel
