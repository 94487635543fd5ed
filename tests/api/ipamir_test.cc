// The incremental C interface: random sequences over sparse literal numbers
// against enumeration (hard clauses, soft literals and their new weights,
// assumptions), the models it hands out, and bad calls, which make the next
// solve return 40 with a message and change nothing.
#include "drift/ipamir.h"

#include <climits>
#include <map>

#include "api_support.h"

namespace {

// One ipamir solver with the same instance kept beside it for enumeration.
class Mirror {
 public:
  Mirror() : s_(ipamir_init()) {}
  ~Mirror() { ipamir_release(s_); }
  void* solver() const { return s_; }

  // Outside variable of compact variable v: spread over the int32 range.
  static int32_t outside(int v) { return static_cast<int32_t>((static_cast<int64_t>(v) * 181081571) % INT32_MAX); }
  static int32_t outside_lit(int l) { return l < 0 ? -outside(-l) : outside(l); }

  void add_hard(const std::vector<int>& lits) {
    for (int l : lits) ipamir_add_hard(s_, outside_lit(l));
    ipamir_add_hard(s_, 0);
    in_.clauses.push_back({lits, 0});
  }
  void soft(int l, uint64_t w) {
    ipamir_add_soft_lit(s_, outside_lit(l), w);
    auto found = soft_.find(l);
    if (found == soft_.end()) {
      soft_[l] = in_.clauses.size();
      in_.clauses.push_back({{-l}, w});
    } else {
      in_.clauses[found->second].weight = w;
    }
  }
  void assume(int l) {
    ipamir_assume(s_, outside_lit(l));
    in_.assumptions.push_back(l);
  }
  // Solves and checks the answer against enumeration; the assumptions go.
  void solve_and_check(int nvars, const std::string& context) {
    in_.nvars = nvars;
    const int answer = ipamir_solve(s_);
    const int64_t best = apitest::optimum(in_);
    if (best < 0) {
      EXPECT_EQ(answer, 10) << context;
      EXPECT_EQ(ipamir_val_obj(s_), UINT64_MAX) << context;
    } else {
      ASSERT_EQ(answer, 30) << context;
      EXPECT_EQ(ipamir_val_obj(s_), static_cast<uint64_t>(best)) << context;
      // The values it hands out satisfy everything and cost what it says.
      std::vector<char> values(static_cast<std::size_t>(nvars) + 1, 0);
      for (int v = 1; v <= nvars; ++v) {
        const int32_t x = ipamir_val_lit(s_, outside(v));
        EXPECT_TRUE(x == outside(v) || x == -outside(v) || x == 0) << context;
        EXPECT_EQ(ipamir_val_lit(s_, -outside(v)), x) << context;  // the true literal either way
        values[static_cast<std::size_t>(v)] = x > 0;
      }
      int64_t cost;
      EXPECT_TRUE(apitest::satisfies(in_, drift::Assignment(values), cost)) << context;
      EXPECT_EQ(cost, best) << context;
    }
    in_.assumptions.clear();
  }

 private:
  void* s_;
  apitest::Instance in_;
  std::map<int, std::size_t> soft_;  // soft literal -> its clause in in_
};

TEST(Ipamir, RandomSequencesAgainstEnumeration) {
  std::mt19937 rng(3);
  for (int sequence = 0; sequence < 50; ++sequence) {
    const int nvars = 3 + sequence % 7;
    Mirror m;
    std::uniform_int_distribution<int> var(1, nvars), sign(0, 1), op(0, 4);
    std::uniform_int_distribution<uint64_t> weight(1, 30);
    auto literal = [&] { return sign(rng) ? var(rng) : -var(rng); };
    for (int i = 0; i < nvars; ++i) m.soft(literal(), weight(rng));
    for (int step = 0; step < 10; ++step) {
      switch (op(rng)) {
        case 0:
          m.add_hard({literal(), literal(), literal()});
          break;
        case 1:
          m.add_hard({literal(), literal()});
          break;
        case 2:  // a new soft literal or a new weight of one
          m.soft(literal(), weight(rng));
          break;
        default:
          for (int k = 0; k <= step % 2; ++k) m.assume(literal());
          break;
      }
      m.solve_and_check(nvars, "sequence " + std::to_string(sequence) + " step " + std::to_string(step));
    }
  }
}

TEST(Ipamir, ValuesBeforeASolutionAreNone) {
  void* s = ipamir_init();
  EXPECT_EQ(std::string(ipamir_signature()).rfind("drift ", 0), 0u);
  EXPECT_EQ(ipamir_val_obj(s), UINT64_MAX);
  EXPECT_EQ(ipamir_val_lit(s, 5), 0);
  ipamir_add_hard(s, 5);
  ipamir_add_hard(s, 0);
  ipamir_add_hard(s, -5);
  ipamir_add_hard(s, 0);
  EXPECT_EQ(ipamir_solve(s), 10);
  EXPECT_EQ(ipamir_val_obj(s), UINT64_MAX);
  EXPECT_EQ(ipamir_val_lit(s, 5), 0);
  ipamir_release(s);

  s = ipamir_init();
  ipamir_add_soft_lit(s, 7, 3);
  EXPECT_EQ(ipamir_solve(s), 30);
  EXPECT_EQ(ipamir_val_obj(s), 0u);
  EXPECT_EQ(ipamir_val_lit(s, 7), -7);
  EXPECT_EQ(ipamir_val_lit(s, 8), 0);  // a variable it never saw
  EXPECT_EQ(ipamir_val_lit(s, INT32_MIN), 0);
  EXPECT_EQ(ipamir_val_lit(s, 0), 0);
  ipamir_release(s);
}

TEST(Ipamir, BadCallsGive40AndLeaveTheStateAsItWas) {
  struct Case {
    const char* name;
    std::function<void(void*)> call;
    const char* message;
    bool leaves_clause_open = false;  // the solve after the refused one says so too
  };
  auto hard = [](void* s, std::vector<int32_t> literals) {
    for (int32_t l : literals) ipamir_add_hard(s, l);
  };
  // A refused literal leaves out its whole clause: kept in part, (-1) would
  // cost 3 and () would leave no solution.
  const std::vector<Case> cases = {
      {"INT32_MIN as a hard clause", [&](void* s) { hard(s, {INT32_MIN, 0}); }, "INT32_MIN"},
      {"INT32_MIN after a literal", [&](void* s) { hard(s, {-1, INT32_MIN, 0}); }, "INT32_MIN"},
      {"INT32_MIN before a literal", [&](void* s) { hard(s, {INT32_MIN, -1, 0}); }, "INT32_MIN"},
      {"INT32_MIN in a hard clause not ended", [&](void* s) { hard(s, {-1, INT32_MIN, -1}); }, "INT32_MIN", true},
      {"soft literal 0", [](void* s) { ipamir_add_soft_lit(s, 0, 1); }, "literal 0"},
      {"soft literal INT32_MIN", [](void* s) { ipamir_add_soft_lit(s, INT32_MIN, 1); }, "INT32_MIN"},
      {"weight 0", [](void* s) { ipamir_add_soft_lit(s, 4, 0); }, "weight 0"},
      {"new weight 0", [](void* s) { ipamir_add_soft_lit(s, 1, 0); }, "weight 0"},
      {"weight sum overflow", [](void* s) { ipamir_add_soft_lit(s, 5, UINT64_C(1) << 62);
                                            ipamir_add_soft_lit(s, 6, UINT64_C(1) << 62); }, "sum"},
      {"assumption 0 (after one that goes with the refused solve)", [](void* s) { ipamir_assume(s, -1);
                                                                                 ipamir_assume(s, 0); }, "literal 0"},
      {"assumption INT32_MIN", [](void* s) { ipamir_assume(s, INT32_MIN); }, "INT32_MIN"},
      {"hard clause not ended", [](void* s) { ipamir_add_hard(s, 3); }, "not ended", true},
  };
  for (const Case& c : cases) {
    void* s = ipamir_init();
    ipamir_add_hard(s, 1);
    ipamir_add_hard(s, 2);
    ipamir_add_hard(s, 0);
    ipamir_add_soft_lit(s, 1, 2);
    ipamir_add_soft_lit(s, 2, 3);
    c.call(s);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ipamir_solve(s), 40) << c.name;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    EXPECT_EQ(ipamir_val_obj(s), UINT64_MAX) << c.name;
    // Next: the state as before the refused call (the open clause, ended now, is (3)).
    if (c.leaves_clause_open) {
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(ipamir_solve(s), 40) << c.name;
      EXPECT_NE(::testing::internal::GetCapturedStderr().find("not ended"), std::string::npos) << c.name;
      ipamir_add_hard(s, 0);
    }
    EXPECT_EQ(ipamir_solve(s), 30) << c.name;
    EXPECT_EQ(ipamir_val_obj(s), 2u) << c.name;
    ipamir_release(s);
  }
}

// A terminate callback that says stop on its n-th call.
struct Countdown {
  int calls = 0;
  int stop_at = 0;
  static int ask(void* state) {
    Countdown* c = static_cast<Countdown*>(state);
    return ++c->calls >= c->stop_at ? 1 : 0;
  }
};

TEST(Ipamir, TerminateStopsTheSolve) {
  void* s = ipamir_init();
  // Random Max-3-SAT with 120 variables and 600 soft clauses: its optimum takes long to prove.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> var(1, 120), sign(0, 1);
  for (int i = 0; i < 600; ++i) {
    const int b = 1000 + i;  // the clause's soft literal: b true when the clause is falsified
    for (int k = 0; k < 3; ++k) ipamir_add_hard(s, sign(rng) ? var(rng) : -var(rng));
    ipamir_add_hard(s, b);
    ipamir_add_hard(s, 0);
    ipamir_add_soft_lit(s, b, 1);
  }
  Countdown countdown{0, 50};
  ipamir_set_terminate(s, &countdown, Countdown::ask);
  const int answer = ipamir_solve(s);
  EXPECT_TRUE(answer == 0 || answer == 20) << answer;
  EXPECT_GE(countdown.calls, 50);
  EXPECT_EQ(ipamir_val_obj(s) != UINT64_MAX, answer == 20);
  ipamir_release(s);
}

}  // namespace
