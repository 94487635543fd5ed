// Linear SAT-UNSAT search: the standard search against brute-force optima,
// and the hybrid entries' budgets, assumptions, persistent bound and
// refusal of cost bounds too large to encode.
#include <climits>

#include "algorithms/Alg_LinearSU.h"
#include "maxsat_support.h"

namespace {

using Kestrel::Lit;
using Kestrel::vec;
using mstest::Clause;
using mstest::Instance;
using mstest::Weights;
using pelorus::LinearSU;

// `polishWork`: occurrence visits of the descent from each model (0: the
// models stay as the solver found them).
// `stratumDivisor`: the strata of the weights (0: none).
LinearSU* newLinearSU(bool bmoMode = true, uint64_t polishWork = pelorus::LinearSUTuning().polish_work,
                      uint64_t stratumDivisor = pelorus::LinearSUTuning().stratum_divisor) {
  // The caller owns the result. Arguments left out take the values of a fresh LinearSUTuning, so a
  // test that passes nothing runs with the library's own polishing and strata. The tests call this
  // before loadFormula, so the settings are in place when the formula arrives.
  LinearSU* alg = new LinearSU(pelorus::_VERBOSITY_MINIMAL_, bmoMode, pelorus::_CARD_MTOTALIZER_, pelorus::_PB_SWC_);
  pelorus::LinearSUTuning tuning;
  tuning.polish_work = polishWork;
  tuning.stratum_divisor = stratumDivisor;
  alg->setTuning(tuning);
  return alg;
}

// The rows are positional. The last three fields have defaults, so a short row means scale 1, no
// strata and the library's polish work.
struct StandardCase {
  Weights kind;
  bool unsatHard;
  bool weightedType;  // the formula says _WEIGHTED_
  bool bmoMode;
  uint64_t scale = 1;  // every weight multiplied by this
  uint64_t stratumDivisor = 0;
  uint64_t polishWork = pelorus::LinearSUTuning().polish_work;
};

TEST(LinearSUStandard, ReachesBruteForceOptimumAndReturnsItsAnswer) {
  // Read {kRandom, false, true, true, 1, 2, 0} as satisfiable random weights, formula marked
  // weighted, bmo on, scale 1, strata by 2, no polishing.
  const StandardCase cases[] = {
      {Weights::kUnit, false, false, true},          {Weights::kUnit, true, false, true},
      {Weights::kRandom, false, true, true},         {Weights::kRandom, false, false, true},
      {Weights::kLexicographic, false, true, true},  {Weights::kLexicographic, false, true, false},
      {Weights::kLexicographic, true, true, true},   {Weights::kRandom, true, true, true},
      {Weights::kUnit, false, false, true, 3},       {Weights::kUnit, false, true, false, 3},
      {Weights::kRandom, false, true, true, 1, 1},   {Weights::kRandom, false, true, true, 1, 2, 0},
      {Weights::kRandom, true, true, true, 1, 2},    {Weights::kRandom, false, true, true, 1000, 3},
      {Weights::kUnit, false, false, true, 1, 0, 1000}, {Weights::kRandom, false, true, true, 1, 0, 1000},
      {Weights::kRandom, false, true, true, 1, 2, 1000},
  };
  // Counts the runs that printed a second stratum. Without this count the test would still pass if
  // the divisor had no effect, since the optimum is the same either way.
  int strataSeen = 0;
  for (const StandardCase& c : cases) {
    for (uint32_t seed = 1; seed <= 12; seed++) {
      Instance in = mstest::randomInstance(seed, c.kind, c.unsatHard);
      // Scaling comes before the brute force so that opt.cost is in the same units as the printed
      // costs: with scale 3, two falsified unit clauses cost 6.
      for (uint64_t& w : in.weights) w *= c.scale;
      const mstest::Optimum opt = mstest::bruteForce(in);
      // The search object lives only inside the lambda, so the checks below rest on the returned
      // status and the captured output alone.
      const mstest::Answer e = mstest::runSearch([&] {
        std::unique_ptr<LinearSU> alg(newLinearSU(c.bmoMode, c.polishWork, c.stratumDivisor));
        alg->loadFormula(mstest::buildFormula(in, c.weightedType));
        alg->setPrintModel(true);
        return alg->search();
      });
      // The whole output goes into the trace, so a failing check shows the run that caused it.
      SCOPED_TRACE(std::string(mstest::weightsName(c.kind)) + " seed " + std::to_string(seed) +
                   (c.weightedType ? " weighted" : "") + (c.bmoMode ? " bmo" : "") + " scale " +
                   std::to_string(c.scale) + " strata " + std::to_string(c.stratumDivisor) + " polish " +
                   std::to_string(c.polishWork) + "\n" + e.out);
      if (e.out.find("c linear search stratum 2:") != std::string::npos) strataSeen++;
      const std::vector<uint64_t> costs = mstest::costLines(e.out, "o ");
      // With no feasible assignment there is no cost to compare. A single "o " line would already
      // be a false claim, and the optimum checks below are skipped.
      if (!opt.feasible) {
        EXPECT_EQ(e.status, pelorus::_UNSATISFIABLE_);
        EXPECT_TRUE(mstest::hasLine(e.out, "s UNSATISFIABLE"));
        EXPECT_TRUE(costs.empty());
        continue;
      }
      EXPECT_EQ(e.status, pelorus::_OPTIMUM_);
      EXPECT_TRUE(mstest::hasLine(e.out, "s OPTIMUM FOUND"));
      ASSERT_FALSE(costs.empty());
      // Strictly decreasing: a cost printed twice fails as well as one that rises.
      for (size_t i = 1; i < costs.size(); i++) EXPECT_LT(costs[i], costs[i - 1]);
      EXPECT_EQ(costs.back(), opt.cost);
      // The printed model is judged on its own: its cost is recomputed from the instance, so a
      // right cost line beside a wrong model still fails.
      uint32_t bits = 0;
      ASSERT_TRUE(mstest::modelLine(e.out, bits));
      EXPECT_TRUE(mstest::satisfiesAll(in.hard, bits));
      EXPECT_EQ(mstest::costOf(in, bits), opt.cost);
    }
  }
  EXPECT_GT(strataSeen, 5);  // the strata took part
}

// The value list of my_getModel as bits over the instance variables.
struct HybridCase {
  Weights kind;
  // Selects both the formula's type and the argument of my_getSolver, which have to agree.
  bool weighted;       // as the bridge sets up a weighted instance
  uint64_t scale = 1;  // every weight multiplied by this
  uint64_t stratumDivisor = 0;
};

// Without polishing (a polished model may leave the assumptions).
TEST(LinearSUHybrid, HonoursAssumptionsKeepsTheBoundAndNeverEnds) {
  // {kUnit, true, 3} runs equal weights of 3 through the weighted setup. The last two rows add
  // strata, one of them with weights scaled by 100.
  const HybridCase cases[] = {
      {Weights::kUnit, false},  {Weights::kRandom, true},   {Weights::kLexicographic, true},
      {Weights::kRandom, false}, {Weights::kUnit, true, 3},      {Weights::kRandom, true, 1, 1},
      {Weights::kRandom, true, 100, 2}};
  for (const HybridCase& c : cases) {
    for (uint32_t seed = 100; seed < 130; seed++) {
      Instance in = mstest::randomInstance(seed, c.kind);
      for (uint64_t& w : in.weights) w *= c.scale;
      std::unique_ptr<LinearSU> alg(newLinearSU(true, 0, c.stratumDivisor));
      alg->loadFormula(mstest::buildFormula(in, c.weighted));
      // The pointer is borrowed from alg and never deleted here. It is needed later to compare the
      // model's length with the solver's variable count.
      Kestrel::Solver* solver = nullptr;
      mstest::captureOutput([&] { solver = alg->my_getSolver(c.weighted); });
      ASSERT_NE(solver, nullptr);
      // The single entry -1 is the answer for "no model yet".
      EXPECT_EQ(alg->my_getModel(), std::vector<int>{-1});

      std::mt19937 rng(seed);
      // These two mirror the bound that alg keeps from call to call. They are declared outside the
      // call loop because a later search has to beat the results of all the earlier ones, whatever
      // their assumptions were.
      bool haveBest = false;
      uint64_t best = 0;
      for (int call = 0; call < 4; call++) {
        if (c.stratumDivisor > 0) {
          // The strata follow a solution from elsewhere (a random one of
          // the hard clauses, whatever its cost); what a search finds stays
          // the same.
          vec<Kestrel::lbool> values;
          // Keeps the low nVars bits, one per variable: 3 variables give the mask 7. The draw
          // happens even when the assignment is then rejected by the hard clauses, so the random
          // sequence stays the same for a given seed.
          const uint32_t bits = rng() & ((1u << in.nVars) - 1);
          for (int v = 0; v < in.nVars; v++) values.push(Kestrel::lbool(((bits >> v) & 1) != 0));
          if (mstest::satisfiesAll(in.hard, bits)) alg->guideStrata(values);
        }
        std::vector<Clause> units;
        vec<Lit> assumptions;
        // Yields the same random assumptions in two forms: unit clauses for the brute-force check
        // and solver literals for the search.
        mstest::randomAssumptions(rng, in.nVars, units, assumptions);
        // Independent answer: the cheapest model under the assumptions that
        // beats every earlier one.
        bool expectModel = false;
        uint64_t expected = 0;
        // Tries all 2^nVars assignments, so this works only for small instances; the shift also
        // needs nVars below 32.
        for (uint32_t bits = 0; bits < (1u << in.nVars); bits++) {
          if (!mstest::satisfiesAll(in.hard, bits) || !mstest::satisfiesAll(units, bits)) continue;
          const uint64_t cost = mstest::costOf(in, bits);
          // An equal cost does not count. With best 5, an assignment of cost 5 is skipped and one
          // of cost 4 is expected.
          if (haveBest && cost >= best) continue;
          if (!expectModel || cost < expected) expected = cost, expectModel = true;
        }
        int code = 0;
        // The budget of 100000 conflicts is meant not to run out here: each branch below expects a
        // definite answer, never _UNKNOWN_.
        const std::string out = mstest::captureOutput([&] { code = alg->my_search(100000, assumptions); });
        SCOPED_TRACE(std::string(mstest::weightsName(c.kind)) + " seed " + std::to_string(seed) + " call " +
                     std::to_string(call) + " strata " + std::to_string(c.stratumDivisor) + "\n" + out);
        EXPECT_TRUE(mstest::costLines(out, "o ").empty()) << "hybrid cost lines must be comments";
        const std::vector<uint64_t> costs = mstest::costLines(out, "c o ");
        EXPECT_FALSE(alg->boundTooLarge);
        if (!expectModel) {
          EXPECT_TRUE(costs.empty());
          // Both codes speak about this call's assumptions and the kept bound, not about the
          // instance. _OPTIMUM_ without a new cost line says that nothing cheaper than an earlier
          // model exists under them; _UNSATISFIABLE_ says that no model has been found so far and
          // none exists under them.
          EXPECT_EQ(code, haveBest ? pelorus::_OPTIMUM_ : pelorus::_UNSATISFIABLE_);
          EXPECT_TRUE(mstest::hasLine(out, haveBest ? "c lsu-optf" : "c lsu-unsat"));
          continue;
        }
        EXPECT_EQ(code, pelorus::_OPTIMUM_);
        ASSERT_FALSE(costs.empty());
        for (size_t i = 1; i < costs.size(); i++) EXPECT_LT(costs[i], costs[i - 1]);
        EXPECT_EQ(costs.back(), expected);
        const std::vector<int> values = alg->my_getModel();
        // One entry more than the solver has variables, counted after the search, so variables
        // added by the encodings are included. bitsOf then picks out the instance's own.
        ASSERT_EQ(static_cast<int>(values.size()), solver->nVars() + 1);
        const uint32_t bits = mstest::bitsOf(values, in.nVars);
        EXPECT_TRUE(mstest::satisfiesAll(in.hard, bits));
        EXPECT_TRUE(mstest::satisfiesAll(units, bits));
        EXPECT_EQ(mstest::costOf(in, bits), expected);
        haveBest = true;
        best = expected;
        if (best == 0) break;  // nothing is cheaper; the run would end here
      }
    }
  }
}

// With polishing: each search under random assumptions reports only models
// cheaper than every earlier one, down to at least the cheapest under its
// assumptions; the model it offers is the last one reported, satisfies the
// hard clauses and costs what was reported (polished models may leave the
// assumptions, and some do).
TEST(LinearSUHybrid, PolishedModelsAreRealAndTheBoundFollowsThem) {
  // This test does not multiply the weights, so the last row gives scale 1 just to reach the
  // divisor 2.
  const HybridCase cases[] = {{Weights::kUnit, false}, {Weights::kRandom, true}, {Weights::kLexicographic, true},
                              {Weights::kRandom, true, 1, 2}};
  int leftAssumptions = 0;
  for (const HybridCase& c : cases) {
    for (uint32_t seed = 100; seed < 160; seed++) {
      const Instance in = mstest::randomInstance(seed, c.kind);
      std::unique_ptr<LinearSU> alg(newLinearSU(true, 1000, c.stratumDivisor));
      alg->loadFormula(mstest::buildFormula(in, c.weighted));
      mstest::captureOutput([&] { alg->my_getSolver(c.weighted); });
      std::mt19937 rng(seed);
      // Starts at the largest value so that the first reported cost passes the strict comparison.
      // The loop ends at 0, below which nothing can be reported.
      uint64_t best = UINT64_MAX;
      for (int call = 0; call < 4 && best > 0; call++) {
        std::vector<Clause> units;
        vec<Lit> assumptions;
        mstest::randomAssumptions(rng, in.nVars, units, assumptions);
        // The optimum under the assumptions alone, without regard to earlier calls, unlike the
        // expected value in the test above.
        const mstest::Optimum underAssumptions = mstest::bruteForce(in, units);
        int code = 0;
        const std::string out = mstest::captureOutput([&] { code = alg->my_search(100000, assumptions); });
        SCOPED_TRACE(std::string(mstest::weightsName(c.kind)) + " seed " + std::to_string(seed) + " call " +
                     std::to_string(call) + "\n" + out);
        // The model stays from earlier calls, so _OPTIMUM_ is also right for a call that reports
        // nothing, provided some call before it found a model.
        EXPECT_EQ(code, alg->model.size() > 0 ? pelorus::_OPTIMUM_ : pelorus::_UNSATISFIABLE_);
        const std::vector<uint64_t> costs = mstest::costLines(out, "c o ");
        for (uint64_t cost : costs) {
          EXPECT_LT(cost, best);
          best = cost;
        }
        // With 7 as the cheapest cost under the assumptions, an earlier best of 9 has to come down
        // to 7 or less in this call, while an earlier best of 5 already satisfies the check
        // without any new report.
        if (underAssumptions.feasible) {
          EXPECT_LE(best, underAssumptions.cost);
        }
        // Without a new cost line the model offered belongs to an earlier call, so there is
        // nothing of this call to check it against.
        if (costs.empty()) continue;
        EXPECT_EQ(alg->ubCost, costs.back());
        const uint32_t bits = mstest::bitsOf(alg->my_getModel(), in.nVars);
        EXPECT_TRUE(mstest::satisfiesAll(in.hard, bits));
        EXPECT_EQ(mstest::costOf(in, bits), costs.back());
        // Leaving the assumptions is allowed here and is the visible sign of polishing; the count
        // is checked after all the cases.
        if (!mstest::satisfiesAll(units, bits)) leftAssumptions++;
      }
      // No report may undercut the true optimum. If nothing was ever found, best is still
      // UINT64_MAX and the check holds trivially.
      EXPECT_GE(best, mstest::bruteForce(in).cost);
    }
  }
  EXPECT_GT(leftAssumptions, 0);  // polishing did take place
}

TEST(LinearSUHybrid, ConflictBudgetBoundsEachSearch) {
  // The instance is the same both times; only the setup differs, so the budget is checked on the
  // unweighted and on the weighted path.
  for (bool weighted : {false, true}) {
    const Instance in = mstest::pigeonholes(9);
    std::unique_ptr<LinearSU> alg(newLinearSU());
    alg->loadFormula(mstest::buildFormula(in, weighted));
    Kestrel::Solver* solver = nullptr;
    mstest::captureOutput([&] { solver = alg->my_getSolver(weighted); });
    vec<Lit> none;
    for (int budget : {50, 400}) {
      // The solver's counter runs on across calls, so each search is measured by the difference.
      // After the first search has used 50 or more, the second still has to spend at least 400 of
      // its own.
      const uint64_t before = solver->conflicts;
      int code = 0;
      const std::string out = mstest::captureOutput([&] { code = alg->my_search(budget, none); });
      EXPECT_GE(solver->conflicts - before, static_cast<uint64_t>(budget));  // counted from now
      // A search may overrun its budget, but by no more than kRestartSlack conflicts.
      EXPECT_LE(solver->conflicts - before, budget + mstest::kRestartSlack);
      EXPECT_EQ(code, pelorus::_UNKNOWN_);
      EXPECT_TRUE(mstest::hasLine(out, "c conflict budget is gone!")) << out;
      // This line appears although nothing was proved: it goes with a search that ended without a
      // model. Callers have to tell the two cases apart by the code _UNKNOWN_.
      EXPECT_TRUE(mstest::hasLine(out, "c lsu-unsat")) << out;
    }
  }
}

TEST(LinearSUHybrid, PendingStopRequestReturnsAtOnceAndLeavesTheSearchUsable) {
  const Instance in = mstest::randomInstance(7, Weights::kRandom);
  const mstest::Optimum opt = mstest::bruteForce(in);
  ASSERT_TRUE(opt.feasible);
  std::unique_ptr<LinearSU> alg(newLinearSU());
  alg->loadFormula(mstest::buildFormula(in, true));
  Kestrel::Solver* solver = nullptr;
  mstest::captureOutput([&] { solver = alg->my_getSolver(true); });
  vec<Lit> none;
  // The request is made before the search starts and stays set until clearInterrupt below, so the
  // first call has to give up without a model.
  solver->interrupt();
  int code = 0;
  mstest::captureOutput([&] { code = alg->my_search(100000, none); });
  EXPECT_EQ(code, pelorus::_UNKNOWN_);
  EXPECT_EQ(alg->my_getModel(), std::vector<int>{-1});
  solver->clearInterrupt();
  // The same object, without reloading, now has to reach the optimum: the stopped call must not
  // have left a false bound or a false proof behind.
  const std::string out = mstest::captureOutput([&] { code = alg->my_search(100000, none); });
  EXPECT_EQ(code, pelorus::_OPTIMUM_);
  ASSERT_FALSE(mstest::costLines(out, "c o ").empty()) << out;
  EXPECT_EQ(mstest::costLines(out, "c o ").back(), opt.cost);
}

// Soft units x1..xn that the hard clauses falsify, with the given weights.
Instance allFalsified(std::vector<uint64_t> weights) {
  // The hard units leave exactly one feasible assignment, all variables false, and it falsifies
  // every soft clause. Its cost is the sum of the weights: {100, 101, 102} gives 303. The first
  // model is therefore optimal, and the only work left is to prove it.
  Instance in;
  in.nVars = static_cast<int>(weights.size());
  for (int v = 1; v <= in.nVars; v++) {
    in.hard.push_back({-v});
    in.soft.push_back({v});
  }
  in.weights = weights;
  return in;
}

TEST(LinearSUHybrid, BoundTooLargeMovesToWeightLevelsThatStillProve) {
  // Every soft clause falsified: the first model is optimal. Its bound over
  // all soft clauses is too large (beyond what the counter encodes, or
  // above the memory allowed); by weight levels the search proves it.
  struct Case {
    std::vector<uint64_t> weights;
    uint64_t maxBytes;
  };
  const uint64_t defaultBytes = pelorus::LinearSUTuning().max_bound_encoding_bytes;
  const Case cases[] = {
      {{40000000000ull, 20000000000ull, 1, 1, 1}, defaultBytes},  // levels
      {{1000, 2000, 1, 1}, 20000},  // lexicographic levels
      {{1024, 2048, 3072}, 20000},  // scaled by 512: 2 + 4 + 6 above 6143 / 512
      {{100, 101, 102}, defaultBytes},  // whole bound
  };
  for (const Case& c : cases) {
    const std::vector<uint64_t>& weights = c.weights;
    const Instance in = allFalsified(weights);
    // The one possible cost. The third row sums to 6144, so a cheaper model could cost at most
    // 6143, the figure in that row's comment; divided by 512 and rounded down that is 11, which 2
    // + 4 + 6 = 12 exceeds.
    uint64_t total = 0;
    for (uint64_t w : weights) total += w;
    std::unique_ptr<LinearSU> alg(newLinearSU());
    // The limit as a caller sets it, by name.
    pelorus::LinearSUTuning tuning;
    std::string error;
    ASSERT_TRUE(tuning.set("lsu.max_bound_encoding_bytes", static_cast<double>(c.maxBytes), error)) << error;
    // Replaces the settings made by newLinearSU. The polish work and strata are the defaults in
    // both, so just the byte limit changes.
    alg->setTuning(tuning);
    alg->loadFormula(mstest::buildFormula(in, true));
    mstest::captureOutput([&] { alg->my_getSolver(true); });
    vec<Lit> none;
    int code = 0;
    const std::string out = mstest::captureOutput([&] { code = alg->my_search(100000, none); });
    SCOPED_TRACE(out);
    EXPECT_FALSE(alg->boundTooLarge);
    // The first weight 100 marks the last row, the one whose bound over all soft clauses fits; the
    // other three have to switch to weight levels.
    EXPECT_EQ(alg->levelMode(), weights[0] != 100);
    EXPECT_EQ(code, pelorus::_OPTIMUM_);
    EXPECT_TRUE(alg->provedOptimal);
    EXPECT_FALSE(alg->provedUnsatisfiable);
    // Compares the whole list: one cost line with the total, and no second one after the switch to
    // levels.
    EXPECT_EQ(mstest::costLines(out, "c o "), std::vector<uint64_t>{total});
  }
}

TEST(LinearSUHybrid, CardinalityBoundTooLargeIsRefusedToo) {
  // Unit weights, every soft clause falsified: the totalizer for the bound
  // n - 1 would take more memory than allowed.
  const int n = 250000;
  // Checks the premise first. If the defaults ever allowed a totalizer of this size, the test
  // would stop here instead of failing in a puzzling way further down.
  const pelorus::LinearSUTuning defaults;
  ASSERT_GT(pelorus::estimateMTotalizerClauses(n, n - 1) * defaults.bytes_per_totalizer_clause,
            defaults.max_bound_encoding_bytes);
  const Instance in = allFalsified(std::vector<uint64_t>(n, 1));
  std::unique_ptr<LinearSU> alg(newLinearSU());
  alg->loadFormula(mstest::buildFormula(in, false));
  Kestrel::Solver* solver = nullptr;
  mstest::captureOutput([&] { solver = alg->my_getSolver(false); });
  // Taken before the search, to show below that the refusal comes before any totalizer variable is
  // created.
  const int varsBefore = solver->nVars();
  vec<Lit> none;
  int code = 0;
  const std::string out = mstest::captureOutput([&] { code = alg->my_search(100000, none); });
  // Unlike the weighted case above there is no move to weight levels: the search gives up with
  // boundTooLarge set and offers no model.
  EXPECT_EQ(code, pelorus::_UNKNOWN_);
  EXPECT_TRUE(alg->boundTooLarge);
  EXPECT_EQ(solver->nVars(), varsBefore);
  EXPECT_EQ(alg->my_getModel(), std::vector<int>{-1});
}

TEST(LinearSUHybrid, CoefficientsAboveTheCounterLimitAreFixedNotEncoded) {
  // x1 is forced, so the heavy clause is satisfied and only 1 and 2 remain
  // to bound; the heavy coefficient must not reach the counter.
  Instance in;
  // The hard clauses force x1 and forbid x2 and x3 together. The best choice is x3 true and x2
  // false, which falsifies just the clause of weight 1; x2 alone would cost 2 and neither would
  // cost 3.
  in.nVars = 3;
  in.hard = {{1}, {-2, -3}};
  in.soft = {{1}, {2}, {3}};
  // 5000000000 does not fit in 32 bits, whose largest unsigned value is 4294967295.
  in.weights = {5000000000ull, 1, 2};
  std::unique_ptr<LinearSU> alg(newLinearSU());
  alg->loadFormula(mstest::buildFormula(in, true));
  mstest::captureOutput([&] { alg->my_getSolver(true); });
  vec<Lit> none;
  int code = 0;
  const std::string out = mstest::captureOutput([&] { code = alg->my_search(100000, none); });
  EXPECT_EQ(code, pelorus::_OPTIMUM_) << out;
  EXPECT_FALSE(alg->boundTooLarge);
  ASSERT_FALSE(mstest::costLines(out, "c o ").empty()) << out;
  EXPECT_EQ(mstest::costLines(out, "c o ").back(), 1u);
}

// The standard search does not fall back on weight levels. The only feasible cost is 30000003, yet
// without an encoded bound the search cannot show that nothing is cheaper, so it answers
// SATISFIABLE instead of OPTIMUM FOUND.
TEST(LinearSUStandard, BoundTooLargeAnswersSatisfiableWithTheModel) {
  const Instance in = allFalsified({10000000, 10000001, 10000002});
  const mstest::Answer e = mstest::runSearch([&] {
    std::unique_ptr<LinearSU> alg(newLinearSU());
    alg->loadFormula(mstest::buildFormula(in, true));
    return alg->search();
  });
  EXPECT_EQ(e.status, pelorus::_SATISFIABLE_);
  EXPECT_EQ(mstest::costLines(e.out, "o "), std::vector<uint64_t>{30000003});
  EXPECT_TRUE(mstest::hasLine(e.out, "c the cost bound is too large to encode")) << e.out;
  EXPECT_TRUE(mstest::hasLine(e.out, "s SATISFIABLE")) << e.out;
}

// The estimates decide whether a bound is built at all, so they are held from both sides: never
// below what is really built, or the memory limit would be passed, and at most twice that plus 64,
// or bounds that fit would be refused.
TEST(LinearSUBoundSize, TotalizerEstimateCoversTheClausesBuilt) {
  const std::pair<int, int> cases[] = {{5, 2}, {20, 15}, {40, 3}, {100, 50}, {300, 17}, {1000, 999}, {2000, 40}, {20000, 5}, {5000, 4000}};
  for (const auto& c : cases) {
    Kestrel::Solver S;
    vec<Lit> lits;
    for (int i = 0; i < c.first; i++) lits.push(Kestrel::mkLit(S.newVar()));
    pelorus::Encoder enc(pelorus::_INCREMENTAL_NONE_, pelorus::_CARD_MTOTALIZER_, pelorus::_AMO_LADDER_,
                         pelorus::_PB_SWC_);
    enc.encodeCardinality(&S, lits, c.second);
    // Assigned variables are added to the clause count because a clause of one literal ends up as
    // an assignment, not as a stored clause.
    const uint64_t built = static_cast<uint64_t>(S.nClauses() + S.nAssigns());
    const uint64_t estimate = pelorus::estimateMTotalizerClauses(c.first, c.second);
    EXPECT_LE(built, estimate) << c.first << " literals, bound " << c.second;
    // The 64 gives room to small cases, where a factor of two alone would be too tight: 10 built
    // clauses allow an estimate of 84.
    EXPECT_LE(estimate, 2 * built + 64) << c.first << " literals, bound " << c.second;

    // The pruned totalizer of the weight levels, its variables included
    // (the small cases: it grows with literals times bound).
    if (static_cast<uint64_t>(c.first) * c.second > 200000) continue;
    // A second solver keeps the two counts apart. {20000, 5} still gets here with a product of
    // 100000, while {1000, 999} and {5000, 4000} are left out.
    Kestrel::Solver T;
    vec<Lit> inputs;
    for (int i = 0; i < c.first; i++) inputs.push(Kestrel::mkLit(T.newVar()));
    pelorus::Totalizer counter(pelorus::_INCREMENTAL_WEAKENING_);
    counter.build(&T, inputs, c.second);
    // The inputs exist before the counter is built, so they are taken off and only the counter's
    // own variables count.
    const uint64_t counted = static_cast<uint64_t>(T.nClauses() + T.nAssigns() + T.nVars() - c.first);
    const uint64_t bound = pelorus::estimateTotalizerClauses(c.first, c.second);
    EXPECT_LE(counted, bound) << c.first << " literals, bound " << c.second;
    EXPECT_LE(bound, 2 * counted + 64) << c.first << " literals, bound " << c.second;
  }
}


// The bridge's view of a run in the weight-level search: repeated searches,
// each returned model blocked (over the instance variables), now and then a
// best cost from elsewhere, with or without random assumptions.
struct LevelCase {
  Weights kind;
  bool assumptions;
  bool outsideBound;
  uint64_t polishWork = 0;
  uint64_t stratumDivisor = 0;
};

TEST(LinearSUWeightLevels, ReachProvenOptimumAndNeverClaimItWrongly) {
  const LevelCase cases[] = {
      {Weights::kLexicographic, false, false}, {Weights::kLexicographic, true, false},
      {Weights::kLexicographic, false, true},  {Weights::kRandom, false, false},
      {Weights::kRandom, true, true},          {Weights::kLexicographic, true, true},
      {Weights::kLexicographic, true, true, 1000}, {Weights::kRandom, true, true, 1000},
      {Weights::kRandom, false, false, 1000},       {Weights::kRandom, true, true, 1000, 2},
  };
  // Counts calls, not instances, that ended in weight-level mode, so that the test cannot pass on
  // whole bounds alone.
  int levelRuns = 0;
  for (const LevelCase& c : cases) {
    for (uint32_t seed = 300; seed < 340; seed++) {
      // Seeds 306, 315, 324 and 333 ask for unsatisfiable hard clauses, so the claim of
      // infeasibility is tested too.
      Instance in = mstest::randomInstance(seed, c.kind, seed % 9 == 0);
      for (uint64_t& w : in.weights) w *= 1000;  // no bound over all of them fits below
      const mstest::Optimum opt = mstest::bruteForce(in);
      std::unique_ptr<LinearSU> alg(newLinearSU(true, c.polishWork, c.stratumDivisor));
      // Set directly on the object, after newLinearSU has applied its tuning and before the
      // formula is loaded, so that this small limit is the one in force.
      alg->maxBoundEncodingBytes = 20000;
      alg->loadFormula(mstest::buildFormula(in, true));
      Kestrel::Solver* solver = nullptr;
      mstest::captureOutput([&] { solver = alg->my_getSolver(true); });
      std::mt19937 rng(seed);
      uint64_t best = UINT64_MAX;  // the run's best cost
      std::string trace;
      bool proved = false;
      // Each model offered is blocked below, so the calls cannot go on finding new ones for ever.
      // The limit of 1200 turns a missing proof into a failed check instead of an endless loop.
      for (int call = 0; call < 1200 && !proved; call++) {
        SCOPED_TRACE(std::string(mstest::weightsName(c.kind)) + " seed " + std::to_string(seed) + " call " +
                     std::to_string(call) + " polish " + std::to_string(c.polishWork) + "\n" + trace);
        if (c.outsideBound && call % 3 == 1 && opt.feasible) {
          // A model found elsewhere: a random one of the hard clauses.
          for (int tries = 0; tries < 64; tries++) {
            const uint32_t bits = rng() & ((1u << in.nVars) - 1);
            if (!mstest::satisfiesAll(in.hard, bits)) continue;
            // The random model may be worse than what is already known. With best 3000 and a model
            // of 5000, best stays 3000 while the search is told 5000, and it still has to report
            // only costs below 3000.
            best = std::min(best, mstest::costOf(in, bits));
            alg->setUpperBound(mstest::costOf(in, bits));
            break;
          }
          if (best == 0) break;  // the run ends: nothing is cheaper
        }
        std::vector<Clause> units;
        vec<Lit> assumptions;
        // Even calls get the assumptions and odd calls search without them, so both kinds mix
        // within one run.
        const bool assume = c.assumptions && call % 2 == 0;
        if (assume) mstest::randomAssumptions(rng, in.nVars, units, assumptions);
        const std::string out = mstest::captureOutput([&] { alg->my_search(100000, assumptions); });
        // Keeps the tail of the output. The trace message above was composed before this call, so
        // inside the loop a failure shows the output of the call before it.
        trace = out.size() > 2000 ? out.substr(out.size() - 2000) : out;
        ASSERT_FALSE(alg->boundTooLarge);
        for (uint64_t cost : mstest::costLines(out, "c o ")) {
          EXPECT_LT(cost, best) << "only cheaper models are reported";
          best = cost;
        }
        if (alg->levelMode()) levelRuns++;
        // This is a claim about the instance itself. Neither this call's assumptions nor the
        // clauses that block earlier models may lead to it while a feasible assignment exists.
        if (alg->provedUnsatisfiable) {
          EXPECT_FALSE(opt.feasible);
          proved = true;
          break;
        }
        // The best cost may have come from outside, so the proof is checked against the run's best
        // and the search's own bound alike.
        if (alg->provedOptimal) {
          ASSERT_TRUE(opt.feasible);
          EXPECT_EQ(best, opt.cost);
          EXPECT_EQ(alg->ubCost, opt.cost);
          proved = true;
          break;
        }
        if (best == 0) break;
        // The bridge blocks what it is given; every model is a real one.
        const std::vector<int> values = alg->my_getModel();
        // A list of one entry is the "no model" answer, so there is nothing to block and the next
        // call follows.
        if (values.size() < 2) continue;
        const uint32_t bits = mstest::bitsOf(values, in.nVars);
        ASSERT_TRUE(mstest::satisfiesAll(in.hard, bits));
        // The model offered may cost more than the best known; it is blocked all the same.
        EXPECT_GE(mstest::costOf(in, bits), best);
        vec<Lit> block;
        // The second argument of mkLit negates the literal, so each one contradicts the model:
        // with x1 and x3 true and x2 false the clause is -x1, x2, -x3. Variables count from 1 here
        // and from 0 in the solver.
        for (int v = 1; v <= in.nVars; v++) block.push(Kestrel::mkLit(v - 1, (bits >> (v - 1)) & 1));
        // The clause goes to the solver only. The instance stays as it was, so opt remains the
        // answer to compare with even after the optimal model itself is blocked.
        solver->addClause(block);
      }
      // A run that reached cost 0 may have left the loop without a proof, since nothing can be
      // cheaper; all other runs must have proved their answer.
      if (!opt.feasible || best > 0) {
        EXPECT_TRUE(proved) << mstest::weightsName(c.kind) << " seed " << seed << " assumptions " << c.assumptions
                            << "\n" << trace;
      }
    }
  }
  EXPECT_GT(levelRuns, 100);  // the weight levels did the work
}

}  // namespace

TEST(LinearSUTuning, SettingsByNameRefuseUnknownNamesAndValuesOutOfRange) {
  // Each row holds a name, a value and the expected complaint, empty where the value is accepted.
  // Several rows sit just past a limit: 1073741825 is one above 1073741824, and 101 is one above
  // 100.
  mstest::checkSettingsByName<pelorus::LinearSUTuning>(
      {
        {"lsu.max_bound_encoding_bytes", 0, ""},
        {"lsu.min_scaled_weight_percent", 100, ""},
        {"lsu.max_blocked_models_per_call", 3, ""},
        {"lsu.polish_work", 0, ""},
        {"lsu.stratum_divisor", 8, ""},
        {"lsu.stratum_divisor", 1073741825.0, "takes a whole number from 0 to 1073741824"},
        {"lsu.polish_work", 1099511627777.0, "takes a whole number from 0 to 1099511627776"},
        {"max_blocked_literals", 1, "unknown tunable \"max_blocked_literals\""},
        {"lsu.min_scaled_weight_percent", 101, "tunable \"lsu.min_scaled_weight_percent\" takes a whole number from 0 to 100"},
        {"lsu.bytes_per_totalizer_clause", 0, "takes a whole number from 1 to 1000000"},
        {"lsu.max_blocked_models_per_call", 2.5, "takes a whole number"},
      },
      [](const pelorus::LinearSUTuning& tuning, const pelorus::LinearSUTuning& defaults) {
        // The fields are compared one by one, so a new setting is covered only once it is added to
        // this list.
        EXPECT_EQ(tuning.min_scaled_weight_percent, defaults.min_scaled_weight_percent);
        EXPECT_EQ(tuning.bytes_per_totalizer_clause, defaults.bytes_per_totalizer_clause);
        EXPECT_EQ(tuning.max_blocked_models_per_call, defaults.max_blocked_models_per_call);
        EXPECT_EQ(tuning.polish_work, defaults.polish_work);
        EXPECT_EQ(tuning.stratum_divisor, defaults.stratum_divisor);
      });
}
