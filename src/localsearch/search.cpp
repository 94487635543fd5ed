// The local search proper: the search state of a complete assignment (init),
// the move (flip), the good-variable list, the choice of the next variable
// and the dynamic clause weighting.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <new>
#include <cstdlib>
#include <vector>

#include "rambler.h"

namespace {

// A probability p is applied by comparing it with a draw in [0, 1) of
// resolution 1e-7.
inline bool happens(RandomGenerator& random, float p) {
  return p > static_cast<float>(random.next() % 10000000) * 1e-7f;
}

}  // namespace

// Puts clause c, which no literal satisfies now, into its falsified list.
inline void Rambler::add_falsified(int c) {
  if (input_weight[c] == top_weight) {
    hard_unsat_pos[c] = hard_unsat_size;
    hard_unsat[hard_unsat_size++] = c;
    ++hard_usat_nb;
  } else {
    soft_unsat_pos[c] = soft_unsat_size;
    soft_unsat[soft_unsat_size++] = c;
    soft_unsat_weight += input_weight[c];
  }
}

// Takes clause c, which a literal now satisfies, out of its falsified list.
inline void Rambler::remove_falsified(int c) {
  if (input_weight[c] == top_weight) {
    const int last = hard_unsat[--hard_unsat_size];
    const int pos = hard_unsat_pos[c];
    hard_unsat[pos] = last;
    hard_unsat_pos[last] = pos;
    --hard_usat_nb;
  } else {
    const int last = soft_unsat[--soft_unsat_size];
    const int pos = soft_unsat_pos[c];
    soft_unsat[pos] = last;
    soft_unsat_pos[last] = pos;
    soft_unsat_weight -= input_weight[c];
  }
}

// Appends u to the good-variable list if it scores positive and is not listed.
inline void Rambler::list_if_good(int u) {
  if (score[u] > 0 && good_mark[u] == -1) {
    good_mark[u] = good_count;
    good_vars[good_count++] = u;
  }
}

void Rambler::init(std::vector<int>& assignment) {
  hard_usat_nb = 0;
  soft_unsat_weight = 0;
  hard_unsat_size = soft_unsat_size = 0;
  raised_hard_count = raised_soft_count = 0;
  local_best_set = 0;
  local_best_cost = top_weight < LLONG_MAX ? top_weight + 1 : LLONG_MAX;

  for (int c = 0; c < nclauses; ++c) {
    // An empty clause cannot be repaired: it counts as repaired without end.
    pick_count[c] = clause_length(c) == 0 ? pick_count_empty : 0;
    if (input_weight[c] == top_weight) {
      clause_weight[c] = 1;
      continue;
    }
    if (soft_rise != nullptr) {
      clause_weight[c] = soft_start_weight(c);  // raised only when it rises
      continue;
    }
    long long w = weighted ? input_weight[c] : input_weight[c] * soft_weight_factor;
    clause_weight[c] = w;
    if (w > 1) raised_soft[raised_soft_count++] = c;
  }

  int given = static_cast<int>(assignment.size());
  for (int v = 1; v <= nvars; ++v) {
    cur_assign[v] = v < given && assignment[v] != 0 ? 1 : 0;
    last_flip[v] = 0;
  }

  for (int c = 0; c < nclauses; ++c) {
    int count = 0;
    int true_vars = 0;
    for (lit* l = clause_lits[c]; l->var_no != 0; ++l) {
      if (cur_assign[l->var_no] == l->sense) {
        ++count;
        true_vars ^= static_cast<int>(l->var_no);
      }
    }
    true_count[c] = count;
    witness[c] = true_vars;
    if (count > 0) continue;
    add_falsified(c);
  }

  good_count = 0;
  for (int v = 1; v <= nvars; ++v) {
    long long s = 0;
    for (occurrence* o = var_lits[v]; o->clause_no != no_clause; ++o) {
      int c = o->clause_no;
      if (true_count[c] == 0)
        s += clause_weight[c];
      else if (true_count[c] == 1 && cur_assign[v] == o->sense)
        s -= clause_weight[c];
    }
    score[v] = s;
    if (s > 0) {
      good_mark[v] = good_count;
      good_vars[good_count++] = v;
    } else {
      good_mark[v] = -1;
    }
  }
}

void Rambler::flip(int v) {
  assert(v >= 1 && v <= nvars);
  const long long old_score = score[v];
  assert(old_score != LLONG_MIN);
  const int value = 1 - cur_assign[v];
  cur_assign[v] = value;

  for (occurrence* o = var_lits[v]; o->clause_no != no_clause; ++o) {
    const int c = o->clause_no;
    if (o[1].clause_no != no_clause) {  // the next clause's data is fetched while this one is updated
      __builtin_prefetch(&true_count[o[1].clause_no]);
      __builtin_prefetch(&witness[o[1].clause_no]);
      __builtin_prefetch(clause_lits[o[1].clause_no]);
    }
    const long long w = clause_weight[c];
    // witness[c] is the exclusive or of the clause's true variables: its
    // one true variable when it has one, with no scan for it.
    if (o->sense == value) {
      const int count = ++true_count[c];
      if (count == 2) {
        score[witness[c]] += w;
      } else if (count == 1) {
        for (lit* l = clause_lits[c]; l->var_no != 0; ++l) score[l->var_no] -= w;
        remove_falsified(c);
      }
      witness[c] ^= v;
    } else {
      const int count = --true_count[c];
      witness[c] ^= v;
      if (count == 1) {
        score[witness[c]] -= w;
      } else if (count == 0) {
        for (lit* l = clause_lits[c]; l->var_no != 0; ++l) score[l->var_no] += w;
        add_falsified(c);
      }
    }
  }
  score[v] = -old_score;
  update_goodvarstack1(v);
}

void Rambler::update_goodvarstack1(int v) {
  // Removes every listed variable whose score is no longer positive: the list
  // is scanned from its end down, each such entry replaced by the current
  // last one. Between two calls only a flip lowers scores, and only those of
  // v and its neighbours, so when those are fewer than the listed variables
  // it is enough to visit their positions in the same descending order: the
  // list comes out exactly as the full scan leaves it.
  const int* n = neighbors[v];
  int count = neighbor_count[v];
  if (n == nullptr) {
    count = produce_neighbors(v);
    n = produced_neighbors;
  }
  if (good_count <= count + 1) {
    for (int i = good_count - 1; i >= 0; --i) {
      const int u = good_vars[i];
      if (score[u] > 0) continue;
      const int last = good_vars[--good_count];
      good_vars[i] = last;
      good_mark[last] = i;
      good_mark[u] = -1;
    }
  } else {
    int* positions = neighbor_buf;
    int bad = 0;
    if (good_mark[v] != -1 && score[v] <= 0) positions[bad++] = good_mark[v];
    for (int k = 0; k < count; ++k) {
      const int u = n[k];
      if (good_mark[u] != -1 && score[u] <= 0) positions[bad++] = good_mark[u];
    }
    std::sort(positions, positions + bad, [](int a, int b) { return a > b; });
    for (int k = 0; k < bad; ++k) {
      const int i = positions[k];
      const int u = good_vars[i];
      const int last = good_vars[--good_count];
      good_vars[i] = last;
      good_mark[last] = i;
      good_mark[u] = -1;
    }
  }
  for (int k = 0; k < count; ++k) {
    const int u = n[k];
    list_if_good(u);
  }
}

int Rambler::pick_var() {
  // The better of two candidates: higher score, then the older flip.
  auto better = [this](int a, int b) {
    return score[a] > score[b] || (score[a] == score[b] && last_flip[a] < last_flip[b]);
  };

  if (good_count > 0) {
    if (happens(random, good_random_prob)) return good_vars[random.next() % good_count];
    int best;
    if (good_count < sample_size) {
      best = good_vars[0];
      for (int i = 1; i < good_count; ++i)
        if (better(good_vars[i], best)) best = good_vars[i];
    } else {
      best = good_vars[random.next() % good_count];
      for (int i = 1; i < sample_size; ++i) {
        int u = good_vars[random.next() % good_count];
        if (better(u, best)) best = u;
      }
    }
    return best;
  }

  if (happens(random, smooth_prob) && raised_hard_count > raised_hard_threshold)
    smooth_weights();
  else
    increase_weights();

  int c;
  if (hard_unsat_size > 0) {
    c = hard_unsat[random.next() % hard_unsat_size];
  } else {
    random.next();
    // The least repaired falsified soft clauses (never an empty one while
    // another clause is falsified).
    int ties = 0;
    uint32_t lowest = 0;
    for (int i = 0; i < soft_unsat_size; ++i) {
      int s = soft_unsat[i];
      if (ties == 0 || pick_count[s] < lowest) {
        lowest = pick_count[s];
        tie_buf[0] = s;
        ties = 1;
      } else if (pick_count[s] == lowest) {
        tie_buf[ties++] = s;
      }
    }
    assert(ties > 0);
    c = tie_buf[random.next() % ties];
    if (pick_count[c] < pick_count_cap) ++pick_count[c];
  }
  assert(clause_length(c) > 0);

  if (happens(random, walk_prob)) return clause_lits[c][random.next() % clause_length(c)].var_no;
  lit* l = clause_lits[c];
  int best = l->var_no;
  for (++l; l->var_no != 0; ++l)
    if (better(l->var_no, best)) best = l->var_no;
  return best;
}

void Rambler::increase_weights() {
  for (int i = 0; i < hard_unsat_size; ++i) {
    const int c = hard_unsat[i];
    clause_weight[c] += hard_inc;
    if (clause_weight[c] == hard_inc + 1) raised_hard[raised_hard_count++] = c;
    for (lit* l = clause_lits[c]; l->var_no != 0; ++l) {
      const int u = l->var_no;
      score[u] += hard_inc;
      list_if_good(u);
    }
  }
  if (soft_rise != nullptr) {
    increase_soft_weights_by_step();
    return;
  }
  for (int i = 0; i < soft_unsat_size; ++i) {
    const int c = soft_unsat[i];
    if (clause_weight[c] > soft_weight_cap) continue;
    // Raised from 1: not listed yet.
    if (++clause_weight[c] == 2) raised_soft[raised_soft_count++] = c;
    for (lit* l = clause_lits[c]; l->var_no != 0; ++l) {
      const int u = l->var_no;
      ++score[u];
      list_if_good(u);
    }
  }
  assert(raised_hard_count <= hard_capacity && raised_soft_count <= soft_capacity);
}

void Rambler::smooth_weights() {
  // Every satisfied raised clause gives one step back; one back at weight 1
  // leaves its list (the last entry takes its place and is visited next).
  for (int i = 0; i < raised_hard_count;) {
    const int c = raised_hard[i];
    if (true_count[c] == 0) {
      ++i;
      continue;
    }
    clause_weight[c] -= hard_inc;
    if (true_count[c] == 1) {
      const int u = witness[c];
      score[u] += hard_inc;
      list_if_good(u);
    }
    if (clause_weight[c] == 1)
      raised_hard[i] = raised_hard[--raised_hard_count];
    else
      ++i;
  }
  if (soft_rise != nullptr) {
    smooth_soft_weights_by_step();
    return;
  }
  for (int i = 0; i < raised_soft_count;) {
    const int c = raised_soft[i];
    assert(clause_weight[c] > 1);
    if (true_count[c] == 0) {
      ++i;
      continue;
    }
    --clause_weight[c];
    if (true_count[c] == 1) {
      const int u = witness[c];
      ++score[u];
      list_if_good(u);
    }
    if (clause_weight[c] == 1)
      raised_soft[i] = raised_soft[--raised_soft_count];
    else
      ++i;
  }
}

// ---- Weights of an instance with more than one soft weight ----
// A soft clause rises by its own step, so that the weights keep the
// proportions of the input weights while they grow from a small start, up
// to a cap in the same proportion; a clause is in raised_soft exactly while
// it is above its start weight.

void Rambler::prepare_soft_rise() {
  if (soft_rise == nullptr) {
    soft_rise = static_cast<SoftRise*>(std::calloc(static_cast<std::size_t>(nclauses) + 1, sizeof(SoftRise)));
    if (soft_rise == nullptr) throw std::bad_alloc();
  }
  long double sum = 0;
  long long count = 0;
  for (int c = 0; c < nclauses; ++c) {
    if (input_weight[c] == top_weight) continue;
    sum += static_cast<long double>(input_weight[c]);
    ++count;
  }
  const long double average = count > 0 ? sum / count : 1;
  // A weight is at most the sum of all, so the ratio is at most the number
  // of soft clauses, and the dynamic weights stay far from overflow.
  auto to_int = [](long double x) { return static_cast<int>(std::clamp<long double>(std::round(x), 1, INT_MAX)); };
  for (int c = 0; c < nclauses; ++c) {
    if (input_weight[c] == top_weight) continue;
    const long double ratio = static_cast<long double>(input_weight[c]) / average * weighted_step_scale;
    soft_rise[c].step = to_int(ratio);
    soft_rise[c].cap = to_int(ratio * weighted_cap_steps);
  }
}

void Rambler::increase_soft_weights_by_step() {
  // While hard clauses are falsified the soft weights wait: on instances
  // with many falsified soft clauses their growth would outrun the hard
  // weights and keep the search from feasible assignments.
  if (hard_unsat_size > 0 && !weighted_rise_when_infeasible) return;
  for (int i = 0; i < soft_unsat_size; ++i) {
    const int c = soft_unsat[i];
    const long long step = soft_rise[c].step;
    if (clause_weight[c] >= soft_rise[c].cap) continue;
    if (clause_weight[c] == soft_start_weight(c)) raised_soft[raised_soft_count++] = c;
    clause_weight[c] += step;
    for (lit* l = clause_lits[c]; l->var_no != 0; ++l) {
      const int u = l->var_no;
      score[u] += step;
      list_if_good(u);
    }
  }
}

void Rambler::smooth_soft_weights_by_step() {
  for (int i = 0; i < raised_soft_count;) {
    const int c = raised_soft[i];
    if (true_count[c] == 0) {
      ++i;
      continue;
    }
    const long long step = soft_rise[c].step;
    const long long start = soft_start_weight(c);
    const long long down = std::min(step, clause_weight[c] - start);
    clause_weight[c] -= down;
    if (true_count[c] == 1) {
      const int u = witness[c];
      score[u] += down;
      list_if_good(u);
    }
    if (clause_weight[c] == start)
      raised_soft[i] = raised_soft[--raised_soft_count];
    else
      ++i;
  }
}
