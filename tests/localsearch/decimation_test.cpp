// Decimation: complete assignments, the priority of hard units, hinted
// decisions, and clause lists left as read (the workers of a portfolio share
// them).
#include "decimation.h"
#include "fixture.h"

namespace {

using lstest::load;

// Runs one decimation on `r` with `hint` and returns fixed[0..nvars];
// `hard_sense` receives the final hard-unit marks when given.
std::vector<int> decimate(Rambler& r, std::vector<int> hint, std::vector<int>* hard_sense = nullptr) {
  hint.resize(Inspect::nvars(r) + 1, 0);
  std::vector<char> hint_bits(hint.begin(), hint.end());
  Decimation d(Inspect::var_lits(r), Inspect::var_occ(r), Inspect::clause_lits(r), Inspect::input_weight(r),
               Inspect::top_weight(r), r.random_generator(), r.stop_state());
  d.make_space(Inspect::nclauses(r), Inspect::nvars(r));
  d.init(Inspect::local_assign(r), hint_bits.data(), Inspect::unit_clauses(r), Inspect::unit_count(r));
  d.unit_prosess();
  EXPECT_EQ(d.free_count, 0);
  if (hard_sense != nullptr) hard_sense->assign(d.hard_sense, d.hard_sense + Inspect::nvars(r) + 1);
  return std::vector<int>(d.fixed, d.fixed + Inspect::nvars(r) + 1);
}

// Every clause's records in their order.
std::vector<std::vector<std::pair<int, bool>>> clause_records(const Rambler& r) {
  std::vector<std::vector<std::pair<int, bool>>> sets(Inspect::nclauses(r));
  for (int c = 0; c < Inspect::nclauses(r); ++c) {
    for (int k = 0; k < r.clause_length(c); ++k) {
      sets[c].push_back(
          {static_cast<int>(Inspect::clause_lits(r)[c][k].var_no), Inspect::clause_lits(r)[c][k].sense != 0});
    }
    EXPECT_EQ(Inspect::clause_lits(r)[c][r.clause_length(c)].var_no, 0) << "sentinel of clause " << c;
  }
  return sets;
}

// With only hard clauses and a hint that satisfies them, every forced value
// agrees with the hint, so the result is the hint itself; the clause lists
// keep their records in order.
TEST(Decimation, HardClausesAndAModelHintGiveTheHint) {
  std::mt19937 gen(21);
  for (int i = 0; i < 30; ++i) {
    lstest::RandomInstance shape;
    shape.nvars = 8 + i;
    shape.nclauses = 3 * shape.nvars;
    shape.max_len = 1 + i % 4;
    shape.hard_percent = 100;
    std::vector<int> planted(shape.nvars + 1);
    for (int v = 1; v <= shape.nvars; ++v) planted[v] = static_cast<int>(gen() & 1);
    Rambler r;
    ASSERT_EQ(load(r, lstest::random_instance(shape, gen, &planted)), Rambler::ReadStatus::ok);
    auto before = clause_records(r);
    std::vector<int> fixed = decimate(r, planted);
    for (int v = 1; v <= Inspect::nvars(r); ++v) ASSERT_EQ(fixed[v], planted[v]) << "variable " << v;
    EXPECT_EQ(clause_records(r), before);
    r.free_memory();
  }
}

// Random mixed instances and hints: complete 0/1 assignments; every hard
// unit clause is satisfied unless a contrary hard unit was offered for its
// variable, which then takes the hint's value; records unchanged, in order.
TEST(Decimation, CompleteAssignmentsHonourHardUnits) {
  std::mt19937 gen(22);
  for (int i = 0; i < 30; ++i) {
    lstest::RandomInstance shape;
    shape.nvars = 6 + i;
    shape.nclauses = 4 * shape.nvars;
    shape.max_len = 1 + i % 3;
    shape.max_weight = i % 2 ? 5 : 1;
    Rambler r;
    ASSERT_EQ(load(r, lstest::random_instance(shape, gen)), Rambler::ReadStatus::ok);
    auto before = clause_records(r);
    std::vector<int> hint(Inspect::nvars(r) + 1);
    for (int v = 1; v <= Inspect::nvars(r); ++v) hint[v] = static_cast<int>(gen() & 1);
    std::vector<int> hard_sense;
    std::vector<int> fixed = decimate(r, hint, &hard_sense);
    for (int v = 1; v <= Inspect::nvars(r); ++v) {
      ASSERT_TRUE(fixed[v] == 0 || fixed[v] == 1);
      if (hard_sense[v] == -2) {
        EXPECT_EQ(fixed[v], hint[v]) << "variable " << v;
      }
    }
    for (int u = 0; u < Inspect::unit_count(r); ++u) {
      const int c = Inspect::unit_clauses(r)[u];
      const lit& l = Inspect::clause_lits(r)[c][0];
      if (Inspect::input_weight(r)[c] != Inspect::top_weight(r) || hard_sense[l.var_no] == -2) continue;
      EXPECT_EQ(fixed[l.var_no], l.sense ? 1 : 0) << "hard unit on variable " << l.var_no;
    }
    EXPECT_EQ(clause_records(r), before);
    r.free_memory();
  }
}

struct UnitCase {
  const char* name;
  const char* text;
  std::vector<int> hint;
  std::vector<int> expected;  // fixed[1..nvars]
};

TEST(Decimation, UnitPriorities) {
  const UnitCase cases[] = {
      {"no units: every variable takes the hint", "p wcnf 3 2 9\n9 1 2 0\n1 -2 3 0\n", {0, 1, 0, 1}, {1, 0, 1}},
      {"hard units of both senses: the hint decides", "p wcnf 1 2 9\n9 1 0\n9 -1 0\n", {0, 1}, {1}},
      {"hard units of both senses, other hint", "p wcnf 1 2 9\n9 1 0\n9 -1 0\n", {0, 0}, {0}},
      {"a soft unit on a hard-unit variable is ignored", "p wcnf 1 2 9\n3 1 0\n9 -1 0\n", {0, 1}, {0}},
      {"a hard unit propagates through a hard clause before a soft unit",
       "p wcnf 2 3 9\n3 -2 0\n9 1 2 0\n9 -1 0\n", {0, 1, 0}, {0, 1}},
      {"soft units are followed against the hint", "p wcnf 2 2 9\n3 1 0\n3 -2 0\n", {0, 0, 1}, {1, 0}},
      {"soft units of both senses: the hint decides", "p wcnf 1 2 9\n3 1 0\n3 -1 0\n", {0, 0}, {0}},
      {"a soft clause shortened to a unit becomes one", "p wcnf 2 2 9\n9 -1 0\n3 1 2 0\n", {0, 0, 0}, {0, 1}},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rambler r;
    ASSERT_EQ(load(r, c.text), Rambler::ReadStatus::ok);
    std::vector<int> fixed = decimate(r, c.hint);
    EXPECT_EQ(std::vector<int>(fixed.begin() + 1, fixed.end()), c.expected);
    r.free_memory();
  }
}

}  // namespace
