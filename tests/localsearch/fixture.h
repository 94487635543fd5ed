// Helpers of the local-search tests: instances from text, a canonical
// rendering of what the reader stored, random instances, and a checker that
// recomputes the whole search state from scratch.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "inspector.h"
#include "rambler.h"

namespace lstest {

// A file in a fresh temporary directory, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& text, const std::string& name = "instance.wcnf") {
    char dir_template[] = "/tmp/drift-ls-test-XXXXXX";
    dir_ = mkdtemp(dir_template);
    path_ = dir_ + "/" + name;
    FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ~TempFile() { std::system(("rm -rf " + dir_).c_str()); }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

// Reads `text` into `r`; returns the status and leaves any message in `error`.
inline Rambler::ReadStatus load(Rambler& r, const std::string& text, std::string* error = nullptr) {
  TempFile file(text);
  std::string message;
  Rambler::ReadStatus s = r.read_instance(file.path().c_str(), message);
  if (error != nullptr) *error = message;
  return s;
}

// "nvars=.. [listed=..] top=.. weighted=.. sum=.. unit=.. hard=.. soft=.. | w:lits | ..."
// with the clauses in index order and "h" for hard ones.
inline std::string render(const Rambler& r) {
  std::string s =
      "nvars=" + std::to_string(Inspect::nvars(r)) +
      (Inspect::listed_vars(r) != Inspect::nvars(r) ? " listed=" + std::to_string(Inspect::listed_vars(r))
                                                    : std::string()) +
      " top=" + std::to_string(Inspect::top_weight(r)) + " weighted=" + std::to_string(Inspect::weighted(r)) +
      " sum=" + std::to_string(Inspect::soft_weight_sum(r)) + " unit=" + std::to_string(Inspect::cost_unit(r)) +
      " hard=" + std::to_string(Inspect::nhard(r)) + " soft=" + std::to_string(Inspect::nsoft(r));
  for (int c = 0; c < Inspect::nclauses(r); ++c) {
    s += " | ";
    s += Inspect::input_weight(r)[c] == Inspect::top_weight(r) ? std::string("h")
                                                               : std::to_string(Inspect::input_weight(r)[c]);
    s += ":";
    for (lit* l = Inspect::clause_lits(r)[c]; l->var_no != 0; ++l) {
      if (l != Inspect::clause_lits(r)[c]) s += ",";
      s += std::to_string(l->sense ? static_cast<int>(l->var_no) : -static_cast<int>(l->var_no));
    }
  }
  return s;
}

// The instance arrays agree with each other: clause records, occurrence
// lists (clause order, sentinel), units, lengths, neighbours.
inline void expect_consistent_instance(const Rambler& r) {
  std::vector<std::vector<std::pair<int, bool>>> occ(Inspect::nvars(r) + 1);
  std::vector<std::set<int>> nb(Inspect::nvars(r) + 1);
  int units = 0, longest = 0;
  for (int c = 0; c < Inspect::nclauses(r); ++c) {
    int len = 0;
    for (lit* l = Inspect::clause_lits(r)[c]; l->var_no != 0; ++l, ++len) {
      ASSERT_GE(l->var_no, 1);
      ASSERT_LE(l->var_no, Inspect::nvars(r));
      occ[l->var_no].push_back({c, l->sense != 0});
      for (lit* m = Inspect::clause_lits(r)[c]; m->var_no != 0; ++m)
        if (m->var_no != l->var_no) nb[l->var_no].insert(m->var_no);
    }
    EXPECT_EQ(Inspect::clause_lits(r)[c] + len + 1, Inspect::clause_lits(r)[c + 1]) << "end of clause " << c;
    EXPECT_EQ(len, r.clause_length(c));
    units += len == 1;
    if (len > longest) longest = len;
  }
  EXPECT_EQ(units, Inspect::unit_count(r));
  EXPECT_EQ(longest, Inspect::max_clause_len(r));
  for (int v = 1; v <= Inspect::nvars(r); ++v) {
    ASSERT_EQ(static_cast<int>(occ[v].size()), Inspect::var_occ(r)[v]) << "variable " << v;
    for (int k = 0; k < Inspect::var_occ(r)[v]; ++k) {
      EXPECT_EQ(static_cast<int>(Inspect::var_lits(r)[v][k].clause_no), occ[v][k].first);
      EXPECT_EQ(Inspect::var_lits(r)[v][k].sense, occ[v][k].second);
    }
    EXPECT_EQ(Inspect::var_lits(r)[v][Inspect::var_occ(r)[v]].clause_no, no_clause);
    const int* list = Inspect::neighbors(r)[v];
    int count = Inspect::neighbor_count(r)[v];
    if (list == nullptr) {  // produced at each flip
      count = Inspect::produce_neighbors(const_cast<Rambler&>(r), v);
      list = Inspect::produced_neighbors(r);
    }
    std::set<int> listed(list, list + count);
    EXPECT_EQ(static_cast<int>(listed.size()), count) << "duplicate neighbour of " << v;
    EXPECT_EQ(listed, nb[v]) << "neighbours of " << v;
  }
}

// Random instance text in the "p wcnf" form. Hard clauses are satisfied by
// `planted` when it is given.
struct RandomInstance {
  int nvars = 12;
  int nclauses = 40;
  int max_len = 4;
  int hard_percent = 40;
  long long max_weight = 1;  // soft weights 1..max_weight
  bool empty_soft = false;   // add one empty soft clause
};

inline std::string random_instance(const RandomInstance& shape, std::mt19937& gen,
                                   const std::vector<int>* planted = nullptr) {
  const long long top = 1000000;
  std::string text = "p wcnf " + std::to_string(shape.nvars) + " " +
                     std::to_string(shape.nclauses + (shape.empty_soft ? 1 : 0)) + " " + std::to_string(top) + "\n";
  std::uniform_int_distribution<int> var(1, shape.nvars), len(1, shape.max_len), pct(0, 99), bit(0, 1);
  std::uniform_int_distribution<long long> weight(1, shape.max_weight);
  for (int c = 0; c < shape.nclauses; ++c) {
    bool hard = pct(gen) < shape.hard_percent;
    std::vector<int> lits;
    int n = len(gen);
    for (int i = 0; i < n; ++i) lits.push_back(bit(gen) ? var(gen) : -var(gen));
    if (hard && planted != nullptr) {
      bool sat = false;
      for (int x : lits) sat |= ((*planted)[x > 0 ? x : -x] == 1) == (x > 0);
      if (!sat) lits[0] = -lits[0];  // now true under the planted assignment
    }
    text += std::to_string(hard ? top : weight(gen));
    for (int x : lits) text += " " + std::to_string(x);
    text += " 0\n";
  }
  if (shape.empty_soft) text += "3 0\n";
  return text;
}

// 120 clauses of up to three literals over 30 variables, the hard ones
// satisfied by a planted assignment, from generator seed `seed`.
inline std::string planted_instance(unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<int> planted(31);
  for (int& x : planted) x = static_cast<int>(gen() & 1);
  RandomInstance shape;
  shape.nvars = 30;
  shape.nclauses = 120;
  shape.max_len = 3;
  return random_instance(shape, gen, &planted);
}

// Recomputes the search state from the assignment and the dynamic weights
// and compares it with what the engine maintains incrementally. With
// `own_flip_score` (per variable: its score right after its last flip since
// init, or LLONG_MIN), a variable of positive score may be missing from
// good_vars only when its score has not changed since its own flip.
inline void expect_consistent_state(const Rambler& r, const std::vector<long long>* own_flip_score = nullptr) {
  int hard_false = 0;
  long long soft_false = 0;
  std::set<int> hard_list(Inspect::hard_unsat(r), Inspect::hard_unsat(r) + Inspect::hard_unsat_size(r));
  std::set<int> soft_list(Inspect::soft_unsat(r), Inspect::soft_unsat(r) + Inspect::soft_unsat_size(r));
  ASSERT_EQ(static_cast<int>(hard_list.size()), Inspect::hard_unsat_size(r)) << "duplicate in hard_unsat";
  ASSERT_EQ(static_cast<int>(soft_list.size()), Inspect::soft_unsat_size(r)) << "duplicate in soft_unsat";
  std::vector<long long> score(Inspect::nvars(r) + 1, 0);
  for (int c = 0; c < Inspect::nclauses(r); ++c) {
    // true_vars: the exclusive or of the true variables, the one true
    // variable of a clause with one.
    int count = 0, true_vars = 0;
    for (lit* l = Inspect::clause_lits(r)[c]; l->var_no != 0; ++l)
      if (Inspect::cur_assign(r)[l->var_no] == l->sense) ++count, true_vars ^= static_cast<int>(l->var_no);
    ASSERT_EQ(count, Inspect::true_count(r)[c]) << "clause " << c;
    EXPECT_EQ(Inspect::witness(r)[c], true_vars) << "witness of clause " << c;
    ASSERT_GE(Inspect::clause_weight(r)[c], 1) << "clause " << c;
    bool hard = Inspect::input_weight(r)[c] == Inspect::top_weight(r);
    if (count == 0) {
      if (hard) {
        ++hard_false;
        EXPECT_TRUE(hard_list.count(c)) << "falsified hard clause " << c << " not listed";
        EXPECT_EQ(Inspect::hard_unsat(r)[Inspect::hard_unsat_pos(r)[c]], c);
      } else {
        soft_false += Inspect::input_weight(r)[c];
        EXPECT_TRUE(soft_list.count(c)) << "falsified soft clause " << c << " not listed";
        EXPECT_EQ(Inspect::soft_unsat(r)[Inspect::soft_unsat_pos(r)[c]], c);
      }
      for (lit* l = Inspect::clause_lits(r)[c]; l->var_no != 0; ++l) score[l->var_no] += Inspect::clause_weight(r)[c];
    } else if (count == 1) {
      score[true_vars] -= Inspect::clause_weight(r)[c];
    }
  }
  EXPECT_EQ(hard_false, Inspect::hard_unsat_size(r));
  EXPECT_EQ(hard_false, Inspect::hard_usat_nb(r));
  EXPECT_EQ(soft_false, Inspect::soft_unsat_weight(r));
  int listed_false = 0;
  for (int c : hard_list) listed_false += Inspect::true_count(r)[c] == 0;
  for (int c : soft_list) listed_false += Inspect::true_count(r)[c] == 0;
  EXPECT_EQ(listed_false, Inspect::hard_unsat_size(r) + Inspect::soft_unsat_size(r))
      << "a satisfied clause is listed as falsified";
  for (int v = 1; v <= Inspect::nvars(r); ++v) ASSERT_EQ(score[v], Inspect::score(r)[v]) << "score of variable " << v;
  std::set<int> good(Inspect::good_vars(r), Inspect::good_vars(r) + Inspect::good_count(r));
  EXPECT_EQ(static_cast<int>(good.size()), Inspect::good_count(r)) << "duplicate in good_vars";
  for (int v = 1; v <= Inspect::nvars(r); ++v) {
    EXPECT_EQ(good.count(v) == 1, Inspect::good_mark(r)[v] != -1) << "good_mark of " << v;
    if (good.count(v)) {
      EXPECT_GT(Inspect::score(r)[v], 0) << "good variable " << v << " without positive score";
    } else if (own_flip_score != nullptr && Inspect::score(r)[v] > 0) {
      EXPECT_EQ((*own_flip_score)[v], Inspect::score(r)[v])
          << "variable " << v << " of positive score missing from good_vars";
    }
  }
  std::set<int> raised_hard(Inspect::raised_hard(r), Inspect::raised_hard(r) + Inspect::raised_hard_count(r));
  std::set<int> raised_soft(Inspect::raised_soft(r), Inspect::raised_soft(r) + Inspect::raised_soft_count(r));
  EXPECT_EQ(static_cast<int>(raised_hard.size()), Inspect::raised_hard_count(r));
  EXPECT_EQ(static_cast<int>(raised_soft.size()), Inspect::raised_soft_count(r));
  for (int c = 0; c < Inspect::nclauses(r); ++c) {
    bool hard = Inspect::input_weight(r)[c] == Inspect::top_weight(r);
    // The soft weights of a weighted instance rise by their step from their
    // start weight, and not beyond one step above their cap.
    const bool by_step = !hard && Inspect::soft_rise(r) != nullptr;
    const long long floor = by_step ? Inspect::soft_start_weight(r, c) : 1;
    EXPECT_EQ((hard ? raised_hard : raised_soft).count(c) == 1, Inspect::clause_weight(r)[c] > floor)
        << (hard ? "raised_hard" : "raised_soft") << " and weight of " << c;
    if (by_step) {
      EXPECT_GE(Inspect::clause_weight(r)[c], floor) << "weight of " << c;
      EXPECT_LT(Inspect::clause_weight(r)[c],
                static_cast<long long>(Inspect::soft_rise(r)[c].cap) + Inspect::soft_rise(r)[c].step)
          << "weight of " << c;
    }
    EXPECT_EQ((hard ? raised_soft : raised_hard).count(c), 0u) << "clause " << c << " in the other raised list";
  }
}

}  // namespace lstest
