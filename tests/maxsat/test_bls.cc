// Correction-set search: the standard enumeration against brute-force
// optima, minimality of every reported correction set, and the hybrid
// entries' budgets, assumptions and cost lines.
#include <climits>
#include <map>
#include <memory>
#include <string>

#include "algorithms/Alg_BLS.h"
#include "maxsat_support.h"

namespace {

using Kestrel::Lit;
using Kestrel::vec;
using mstest::Clause;
using mstest::Instance;
using mstest::Weights;
using pelorus::BLS;

// A search object as the hybrid bridge sets it up, but enumerating until
// done; `polishWork` 0 leaves each step's last model as the solver found it.
std::unique_ptr<BLS> hybridBLS(const Instance& in, Kestrel::Solver** solver = nullptr,
                               int64_t polishWork = pelorus::BLSTuning().polish_work) {
  // The helper overrides the limits a test would otherwise have to work around, then builds the
  // solver inside captureOutput because my_getSolver prints weight and stratification lines. Tests
  // that need a smaller set limit or conflict budget change the fields on the returned object
  // before they search.
  std::unique_ptr<BLS> alg(new BLS());
  alg->_polishWork = polishWork;
  alg->_requestedMCS = INT_MAX;
  alg->_conflictBudget = 1000000;
  alg->loadFormula(mstest::buildFormula(in, true));
  Kestrel::Solver* s = nullptr;
  mstest::captureOutput([&] { s = alg->my_getSolver(); });
  // The solver pointer is handed out so that a test can read its conflict counters or interrupt
  // it. The tests only use it while the search object is alive and never delete it.
  if (solver != nullptr) *solver = s;
  return alg;
}

// The numbers of the "c MCS #k Weight: w" lines, in order.
std::vector<uint64_t> mcsWeights(const std::string& out) {
  std::vector<uint64_t> weights;
  for (const std::string& l : mstest::splitLines(out)) {
    if (!mstest::startsWith(l, "c MCS #")) continue;
    // "Weight: " is 8 characters long, so the parse starts at the number itself: "c MCS #1 Weight:
    // 0" yields 0.
    weights.push_back(std::stoull(l.substr(l.find("Weight: ") + 8)));
  }
  return weights;
}

// Reads a model of signed literals, where the entry for variable v sits at index v - 1 and is
// positive when v is true. This differs from mstest::bitsOf, which reads a 0/1 value at index v.
// Entries past nVars, such as those of relaxation variables, are ignored, and a model shorter than
// nVars throws through at().
uint32_t bitsOf(const std::vector<int>& model, int nVars) {
  uint32_t bits = 0;
  for (int v = 1; v <= nVars; v++)
    if (model.at(v - 1) > 0) bits |= 1u << (v - 1);
  return bits;
}

// Every set that a search reported in `out` (and blocked with the hard
// clauses from `hardBefore` on) is a correction set of the hard clauses, the
// `units` and the earlier blocks, and a minimal one: no clause of it can
// join the others' satisfied clauses.
void expectMinimalSets(const Instance& in, const std::vector<Clause>& units, pelorus::MaxSATFormula& formula,
                       int hardBefore, const std::string& out) {
  // Each added hard clause blocks one set: the negated relaxation
  // literals of its soft clauses.
  std::map<int, int> softOfRelaxation;
  // Maps each soft clause's relaxation literal back to the clause's index, so that a blocking
  // clause can be read as a set of soft clauses. The index also addresses in.soft and in.weights,
  // because buildFormula adds the soft clauses in instance order.
  for (int i = 0; i < formula.nSoft(); i++) softOfRelaxation[Kestrel::toInt(formula.getSoftClause(i).relaxation_vars[0])] = i;
  const std::vector<uint64_t> weights = mcsWeights(out);
  // Each reported set must have added exactly one hard clause. The loop below depends on this, as
  // it pairs the k-th weight line with the k-th clause after hardBefore.
  ASSERT_EQ(static_cast<int>(weights.size()), formula.nHard() - hardBefore);
  std::vector<Clause> context = in.hard;  // hard clauses, assumptions, earlier blocks
  context.insert(context.end(), units.begin(), units.end());
  for (int k = 0; k < static_cast<int>(weights.size()); k++) {
    const pelorus::Hard& block = formula.getHardClause(hardBefore + k);
    std::vector<bool> inSet(in.soft.size(), false);
    uint64_t weight = 0;
    Clause someSatisfied;
    for (int j = 0; j < block.clause.size(); j++) {
      // The block holds negated relaxation literals, so negating one again gives the map key. A
      // literal that is no negated relaxation literal makes at() throw and the test fail.
      const int i = softOfRelaxation.at(Kestrel::toInt(~block.clause[j]));
      inSet[i] = true;
      weight += in.weights[i];
      // Joining the literals of all clauses in the set gives one clause that says "at least one of
      // these soft clauses is satisfied". An empty soft clause adds nothing to it, since it can't
      // be satisfied.
      someSatisfied.insert(someSatisfied.end(), in.soft[i].begin(), in.soft[i].end());
    }
    EXPECT_EQ(weight, weights[k]) << "set " << k;
    // `rest` demands everything in the context plus each soft clause outside the set. It must have
    // a model, or leaving out the set would not be enough to restore satisfiability.
    std::vector<Clause> rest = context;
    for (size_t i = 0; i < in.soft.size(); i++)
      if (!inSet[i]) rest.push_back(in.soft[i]);
    EXPECT_TRUE(mstest::existsAssignment(in.nVars, rest)) << "set " << k << " is no correction set";
    // Minimality is tested one clause at a time: if adding a single member of the set to `rest`
    // still leaves a model, that clause was left out needlessly. Single additions suffice, because
    // adding more clauses can only remove models.
    for (size_t i = 0; i < in.soft.size(); i++) {
      if (!inSet[i]) continue;
      std::vector<Clause> more = rest;
      more.push_back(in.soft[i]);
      EXPECT_FALSE(mstest::existsAssignment(in.nVars, more)) << "set " << k << " plus clause " << i;
    }
    // The block joins the context only after its own set was checked, since a set has to be
    // minimal with respect to earlier blocks alone. For an empty set this clause is empty, so a
    // further reported set would fail the existence check.
    context.push_back(someSatisfied);  // the block, over the formula variables
  }
}

// One row of the enumeration test. Rows that leave out polishWork run without polishing, so the
// same kind and ratio can be listed both with and without it.
struct StandardCase {
  Weights kind;
  bool unsatHard;
  double partitionRatio;  // 1.0: one partition per distinct weight
  int64_t polishWork = 0;  // of each step's last model
};

// Runs 9 rows with 12 seeds each through search() and checks the returned status, the printed
// lines and the printed model against brute force. The cost lines must fall strictly and end at
// the optimum, and the lightest reported set must weigh the same.
TEST(BLSStandard, EnumerationReachesBruteForceOptimumAndReturnsItsAnswer) {
  const StandardCase cases[] = {
      {Weights::kUnit, false, 15.0},          {Weights::kUnit, true, 15.0},
      {Weights::kRandom, false, 15.0},        {Weights::kRandom, false, 1.0},
      {Weights::kLexicographic, false, 15.0}, {Weights::kLexicographic, false, 1.0},
      {Weights::kRandom, true, 1.0},          {Weights::kRandom, false, 15.0, 1000},
      {Weights::kUnit, false, 15.0, 1000},
  };
  for (const StandardCase& c : cases) {
    for (uint32_t seed = 1; seed <= 12; seed++) {
      const Instance in = mstest::randomInstance(seed, c.kind, c.unsatHard);
      const mstest::Optimum opt = mstest::bruteForce(in);
      const mstest::Answer e = mstest::runSearch([&] {
        BLS alg(0, INT_MAX, -1, false, c.partitionRatio);
        alg._polishWork = c.polishWork;
        alg.loadFormula(mstest::buildFormula(in, true));
        alg.setPrintModel(true);
        return alg.search();
      });
      // The trace is set up after the search because it includes the captured output, which a
      // failed check then shows in full.
      SCOPED_TRACE(std::string(mstest::weightsName(c.kind)) + " seed " + std::to_string(seed) + " ratio " +
                   std::to_string(c.partitionRatio) + " polish " + std::to_string(c.polishWork) + "\n" + e.out);
      const std::vector<uint64_t> costs = mstest::costLines(e.out, "o ");
      const std::vector<uint64_t> sets = mcsWeights(e.out);
      EXPECT_EQ(e.out.find("c CS #"), std::string::npos);
      // The branch follows brute force and not c.unsatHard, because random hard clauses can
      // contradict each other even without the added units.
      if (!opt.feasible) {
        EXPECT_EQ(e.status, pelorus::_UNSATISFIABLE_);
        EXPECT_TRUE(mstest::hasLine(e.out, "c mcs-unsat"));
        EXPECT_TRUE(mstest::hasLine(e.out, "s UNSATISFIABLE"));
        EXPECT_TRUE(costs.empty());
        EXPECT_TRUE(sets.empty());
        continue;
      }
      EXPECT_EQ(e.status, pelorus::_OPTIMUM_);
      EXPECT_TRUE(mstest::hasLine(e.out, "c mcs-optf"));
      EXPECT_TRUE(mstest::hasLine(e.out, "s OPTIMUM FOUND"));
      ASSERT_FALSE(costs.empty());
      for (size_t i = 1; i < costs.size(); i++) EXPECT_LT(costs[i], costs[i - 1]);
      EXPECT_EQ(costs.back(), opt.cost);
      ASSERT_FALSE(sets.empty());
      // The weight of a correction set is the cost of a model that falsifies just its clauses, so
      // a complete enumeration must contain a set as light as the optimum. It need not be the last
      // one reported, hence the minimum over all sets.
      EXPECT_EQ(*std::min_element(sets.begin(), sets.end()), opt.cost);
      uint32_t bits = 0;
      ASSERT_TRUE(mstest::modelLine(e.out, bits));
      EXPECT_TRUE(mstest::satisfiesAll(in.hard, bits));
      EXPECT_EQ(mstest::costOf(in, bits), opt.cost);
    }
  }
}

TEST(BLSStandard, StratifiedStepsReportMinimalSets) {
  // A heavy partition that must leave a clause out, then a light clause that
  // the first model falsifies (its variable is decided first, to false) but
  // the extension can satisfy.
  Instance conflicting;
  // The optimum is 10: variable 1 true and one of the two heavy clauses given up. A step that kept
  // variable 1 false would report a set of weight 11, which expectMinimalSets rejects because
  // clause {1} can still be added.
  conflicting.nVars = 2;
  conflicting.soft = {{1}, {2}, {-2}};
  conflicting.weights = {1, 10, 10};
  std::vector<std::pair<std::string, Instance>> instances{{"conflicting heavy clauses", conflicting}};
  for (Weights kind : {Weights::kRandom, Weights::kLexicographic})
    for (uint32_t seed = 400; seed < 415; seed++)
      instances.emplace_back(std::string(mstest::weightsName(kind)) + " seed " + std::to_string(seed),
                             mstest::randomInstance(seed, kind));
  // Ratio 1.0 gives each distinct weight its own partition, while 15.0 lets several weights share
  // one, so both fine and coarse stratification are covered.
  for (double ratio : {1.0, 15.0}) {
    for (const auto& named : instances) {
        const Instance& in = named.second;
        BLS alg(0, INT_MAX, -1, false, ratio);
        alg.loadFormula(mstest::buildFormula(in, true));
        mstest::captureOutput([&] { alg.my_getSolver(); });
        // Counted after the solver is built and before the first step, so that the hard clauses
        // from this index on are exactly the blocks of the steps below.
        const int hardBefore = alg.getMaxSATFormula()->nHard();
        const std::string out = mstest::captureOutput([&] {
          // All work happens in the condition: each call looks for one more set, and the loop ends
          // when a call returns false.
          while (alg.findNextStratifiedMCS()) {
          }
        });
        SCOPED_TRACE(named.first + " ratio " + std::to_string(ratio) + "\n" + out);
        expectMinimalSets(in, {}, *alg.getMaxSATFormula(), hardBefore, out);
        // bruteForce gives cost 0 when the hard clauses have no model, so this comparison needs
        // instances with satisfiable hard clauses. Keep that in mind when changing the seeds.
        EXPECT_EQ(alg._smallestCost, mstest::bruteForce(in).cost);
        EXPECT_FALSE(mstest::costLines(out, "o ").empty());
    }
  }
}

// Without polishing (a polished model may leave the assumptions).
TEST(BLSHybrid, EveryReportedCorrectionSetIsMinimal) {
  for (Weights kind : {Weights::kUnit, Weights::kRandom, Weights::kLexicographic}) {
    for (uint32_t seed = 200; seed < 225; seed++) {
      const Instance in = mstest::randomInstance(seed, kind);
      std::mt19937 rng(seed);
      std::vector<Clause> units;
      vec<Lit> assumptions;
      for (int v = 1; v <= in.nVars; v++) {
        // Fixes about a quarter of the variables. Each choice is stored twice, as a unit clause
        // for brute force and as a literal for the solver, and the two must stay in step.
        if (rng() % 4 != 0) continue;
        const int l = rng() % 2 ? v : -v;
        units.push_back({l});
        assumptions.push(mstest::toLit(l));
      }
      std::unique_ptr<BLS> alg = hybridBLS(in, nullptr, 0);
      pelorus::MaxSATFormula* f = alg->getMaxSATFormula();
      const int hardBefore = f->nHard();
      const std::string out = mstest::captureOutput([&] { alg->my_search(assumptions); });
      SCOPED_TRACE(std::string(mstest::weightsName(kind)) + " seed " + std::to_string(seed) + "\n" + out);
      EXPECT_TRUE(mstest::costLines(out, "o ").empty()) << "hybrid cost lines must be comments";

      expectMinimalSets(in, units, *alg->getMaxSATFormula(), hardBefore, out);

      // The enumeration ran to its end, so the smallest model is optimal.
      const mstest::Optimum opt = mstest::bruteForce(in, units);
      // Infeasible here can mean that the assumptions alone clash with the hard clauses. The
      // search must then report no model at all and leave the smallest cost at its maximum.
      if (!opt.feasible) {
        EXPECT_TRUE(mstest::hasLine(out, "c mcs-unsat"));
        EXPECT_EQ(alg->_smallestCost, UINT64_MAX);
        EXPECT_TRUE(alg->getSmallestModel().empty());
        continue;
      }
      EXPECT_TRUE(mstest::hasLine(out, "c mcs-optf"));
      EXPECT_EQ(alg->_smallestCost, opt.cost);
      const std::vector<uint64_t> costs = mstest::costLines(out, "c o ");
      ASSERT_FALSE(costs.empty());
      for (size_t i = 1; i < costs.size(); i++) EXPECT_LT(costs[i], costs[i - 1]);
      EXPECT_EQ(costs.back(), opt.cost);
      const std::vector<int> model = alg->getSmallestModel();
      // The model covers the whole formula, relaxation variables included, and not just the
      // instance's variables. Index v must hold the literal of variable v + 1 in either sign,
      // which is what bitsOf relies on.
      ASSERT_EQ(static_cast<int>(model.size()), f->nVars());
      for (int v = 0; v < f->nVars(); v++) EXPECT_EQ(std::abs(model[v]), v + 1);
      const uint32_t bits = bitsOf(model, in.nVars);
      EXPECT_TRUE(mstest::satisfiesAll(in.hard, bits));
      EXPECT_TRUE(mstest::satisfiesAll(units, bits));
      EXPECT_EQ(mstest::costOf(in, bits), opt.cost);
    }
  }
}

// Without polishing, as above.
TEST(BLSHybrid, LaterSearchesReportOnlyCheaperModelsUnderTheirAssumptions) {
  for (uint32_t seed = 300; seed < 320; seed++) {
    const Instance in = mstest::randomInstance(seed, Weights::kRandom);
    std::unique_ptr<BLS> alg = hybridBLS(in, nullptr, 0);
    // Replaces the unlimited count set by hybridBLS, so that each of the four calls stops after at
    // most two sets and leaves work for the next one.
    alg->_requestedMCS = 2;
    std::mt19937 rng(seed);
    std::vector<uint64_t> allCosts;
    // All four calls use the same object under fresh assumptions. Its blocks and smallest cost
    // carry over, so a call's result can't be compared with a brute-force optimum; only the order
    // of costs and the validity of new models are checked.
    for (int call = 0; call < 4; call++) {
      std::vector<Clause> units;
      vec<Lit> assumptions;
      mstest::randomAssumptions(rng, in.nVars, units, assumptions);
      const std::string out = mstest::captureOutput([&] { alg->my_search(assumptions); });
      SCOPED_TRACE("seed " + std::to_string(seed) + " call " + std::to_string(call) + "\n" + out);
      const size_t sets = mcsWeights(out).size();
      EXPECT_LE(sets, 2u);  // the requested number ends a search
      if (sets == 2) {
        EXPECT_TRUE(mstest::hasLine(out, "c All requested MCSs found"));
      }
      const std::vector<uint64_t> costs = mstest::costLines(out, "c o ");
      allCosts.insert(allCosts.end(), costs.begin(), costs.end());
      // Without a new cost line the smallest model still stems from an earlier call, whose
      // assumptions were different, so the checks below would not apply.
      if (costs.empty()) continue;
      // A new smallest model of this search satisfies its assumptions.
      const uint32_t bits = bitsOf(alg->getSmallestModel(), in.nVars);
      EXPECT_TRUE(mstest::satisfiesAll(in.hard, bits));
      EXPECT_TRUE(mstest::satisfiesAll(units, bits));
      EXPECT_EQ(mstest::costOf(in, bits), costs.back());
      EXPECT_EQ(alg->_smallestCost, costs.back());
    }
    // The costs of all calls form one list, so this also checks the step from the last cost of one
    // call to the first of the next.
    for (size_t i = 1; i < allCosts.size(); i++) EXPECT_LT(allCosts[i], allCosts[i - 1]) << "seed " << seed;
  }
}

// With polishing: searches under random assumptions report only cheaper
// models, reach at least the optimum under their assumptions, and the
// smallest model satisfies the hard clauses and costs what was reported
// last (polished ones may leave the assumptions, and some do).
TEST(BLSHybrid, PolishedModelsAreRealAndNeverWorse) {
  // Counts final models that break their call's assumptions. Without polishing this can't happen,
  // so a count of zero at the end would mean that the test no longer exercises polishing.
  int leftAssumptions = 0;
  for (Weights kind : {Weights::kUnit, Weights::kRandom, Weights::kLexicographic}) {
    for (uint32_t seed = 400; seed < 460; seed++) {
      const Instance in = mstest::randomInstance(seed, kind);
      std::unique_ptr<BLS> alg = hybridBLS(in, nullptr, 1000);
      alg->_requestedMCS = 2;
      std::mt19937 rng(seed);
      uint64_t best = UINT64_MAX;
      for (int call = 0; call < 4; call++) {
        std::vector<Clause> units;
        vec<Lit> assumptions;
        mstest::randomAssumptions(rng, in.nVars, units, assumptions);
        const std::string out = mstest::captureOutput([&] { alg->my_search(assumptions); });
        SCOPED_TRACE(std::string(mstest::weightsName(kind)) + " seed " + std::to_string(seed) + " call " +
                     std::to_string(call) + "\n" + out);
        const std::vector<uint64_t> costs = mstest::costLines(out, "c o ");
        for (uint64_t cost : costs) {
          EXPECT_LT(cost, best);
          best = cost;
        }
        if (costs.empty()) continue;
        EXPECT_EQ(alg->_smallestCost, costs.back());
        const uint32_t bits = bitsOf(alg->getSmallestModel(), in.nVars);
        EXPECT_TRUE(mstest::satisfiesAll(in.hard, bits));
        EXPECT_EQ(mstest::costOf(in, bits), costs.back());
        if (!mstest::satisfiesAll(units, bits)) leftAssumptions++;
      }
      // With every set enumerated under no assumption, the smallest is optimal.
      alg->_requestedMCS = INT_MAX;
      vec<Lit> none;
      mstest::captureOutput([&] { alg->my_search(none); });
      const mstest::Optimum opt = mstest::bruteForce(in);
      if (opt.feasible) {
        EXPECT_EQ(alg->_smallestCost, opt.cost) << mstest::weightsName(kind) << " seed " << seed;
      }
    }
  }
  EXPECT_GT(leftAssumptions, 0);  // polishing did take place
}

TEST(BLSHybrid, ConflictBudgetEndsTheSearchAndIsRemovedAfterwards) {
  // First call: the pigeonholes themselves.
  {
    Kestrel::Solver* solver = nullptr;
    std::unique_ptr<BLS> alg = hybridBLS(mstest::pigeonholes(9), &solver);
    vec<Lit> none;
    // Two budgets run on the same object, which shows that each call gets its own allowance
    // counted from its start. Both are far below the conflicts needed to refute 9 holes, so
    // neither search can finish.
    for (int budget : {50, 400}) {
      alg->_conflictBudget = budget;
      const uint64_t before = solver->conflicts;
      const std::string out = mstest::captureOutput([&] { alg->my_search(none); });
      EXPECT_GE(solver->conflicts - before, static_cast<uint64_t>(budget));
      // The solver may overrun its budget by up to one restart interval: with a budget of 400,
      // anything from 400 to 3400 new conflicts passes.
      EXPECT_LE(solver->conflicts - before, budget + mstest::kRestartSlack);
      // The 10 equals the sum of the soft weights 1, 2, 3 and 4 in pigeonholes.
      EXPECT_TRUE(mstest::hasLine(out, "c costModel: 10, -1")) << out;
      EXPECT_TRUE(mstest::hasLine(out, "c Warn 1: SAT Solver exit due to conflict budget.")) << out;
      EXPECT_EQ(solver->conflict_budget, -1);
      EXPECT_EQ(alg->_nbMCS, 0);
    }
  }
  // Extension: satisfying the soft clause y means refuting the pigeonholes.
  {
    // y is variable 1, decided (false) before any pigeon variable.
    const Instance php = mstest::pigeonholes(9);
    Instance in;
    in.nVars = php.nVars + 1;
    const int y = 1;
    for (const Clause& c : php.hard) {
      // Each pigeonhole clause gets the extra literal -y, so y false satisfies them all at cost 3
      // and y true brings the full problem back. The braces make a clause with the one literal -y;
      // parentheses would be read as a size.
      Clause shifted{-y};
      // Moves every pigeon variable up by one to make room for y, keeping the sign: 5 becomes 6
      // and -5 becomes -6.
      for (int l : c) shifted.push_back(l > 0 ? l + 1 : l - 1);
      in.hard.push_back(shifted);
    }
    in.soft = {{y}};
    in.weights = {3};
    Kestrel::Solver* solver = nullptr;
    std::unique_ptr<BLS> alg = hybridBLS(in, &solver);
    alg->_conflictBudget = 400;
    vec<Lit> none;
    const std::string out = mstest::captureOutput([&] { alg->my_search(none); });
    EXPECT_TRUE(mstest::hasLine(out, "c Warn 2: SAT Solver exit due to conflict budget.")) << out;
    // The first model, with y false, is found and reported before the budget runs out in the
    // extension. Its cost of 3 therefore stands, but no set is counted because it was never shown
    // to be minimal.
    EXPECT_EQ(mstest::costLines(out, "c o "), std::vector<uint64_t>{3});
    EXPECT_EQ(alg->_smallestCost, 3u);
    EXPECT_EQ(alg->_nbMCS, 0);
    EXPECT_EQ(solver->conflict_budget, -1);
  }
}

TEST(BLSHybrid, PendingStopRequestReturnsAtOnceAndLeavesTheSearchUsable) {
  const Instance in = mstest::randomInstance(11, Weights::kRandom);
  const mstest::Optimum opt = mstest::bruteForce(in);
  ASSERT_TRUE(opt.feasible);
  Kestrel::Solver* solver = nullptr;
  std::unique_ptr<BLS> alg = hybridBLS(in, &solver);
  vec<Lit> none;
  // The request is made before the search starts and stays pending until clearInterrupt. The
  // search reports it with the same line as an exhausted budget.
  solver->interrupt();
  const std::string stopped = mstest::captureOutput([&] { alg->my_search(none); });
  EXPECT_TRUE(mstest::hasLine(stopped, "c Warn 1: SAT Solver exit due to conflict budget.")) << stopped;
  EXPECT_TRUE(alg->getSmallestModel().empty());
  solver->clearInterrupt();
  // The interrupted call must not have blocked anything or recorded a cost, or this second search
  // could miss the optimum.
  const std::string out = mstest::captureOutput([&] { alg->my_search(none); });
  EXPECT_EQ(alg->_smallestCost, opt.cost) << out;
}

TEST(BLSHybrid, EmptyCorrectionSetMakesLaterSearchesOptimal) {
  Instance in;
  in.nVars = 2;
  in.hard = {{1, 2}};
  in.soft = {{1}, {-2}};
  in.weights = {1, 1};
  std::unique_ptr<BLS> alg = hybridBLS(in);
  vec<Lit> none;
  const std::string first = mstest::captureOutput([&] { alg->my_search(none); });
  ASSERT_FALSE(mstest::costLines(first, "c o ").empty()) << first;
  // Variable 1 true and variable 2 false satisfies every clause, so the best cost is 0 and the set
  // reported with it is empty.
  EXPECT_EQ(mstest::costLines(first, "c o ").back(), 0u) << first;
  EXPECT_TRUE(mstest::hasLine(first, "c MCS #1 Weight: 0")) << first;
  const std::string second = mstest::captureOutput([&] { alg->my_search(none); });
  // After an empty set nothing cheaper can exist, so the second search must answer optimum without
  // a new cost line. The set count stays at 1 from the first search.
  EXPECT_TRUE(mstest::hasLine(second, "c mcs-optf")) << second;
  EXPECT_TRUE(mstest::costLines(second, "c o ").empty());
  EXPECT_EQ(alg->_nbMCS, 1);
}

// An empty text means that the setting must be accepted. Other texts are matched as a part of the
// refusal, so some rows give the full message with its range and others just the telling words.
TEST(BLSTuning, SettingsByNameRefuseUnknownNamesAndValuesOutOfRange) {
  mstest::checkSettingsByName<pelorus::BLSTuning>(
      {
        {"bls.requested_mcs", 1, ""},
        {"bls.partition_ratio", 0.5, ""},
        {"bls.partition_budget", 2147483647.0, ""},
        {"bls.polish_work", 0, ""},
        {"bls.polish_work", 0.5, "takes a whole number"},
        {"requested_mcs", 1, "unknown tunable \"requested_mcs\""},
        {"bls.conflict_budget", 1, "unknown tunable \"bls.conflict_budget\""},
        {"bls.requested_mcs", 0, "tunable \"bls.requested_mcs\" takes a whole number from 1 to 1000000"},
        {"bls.requested_mcs", 1.5, "takes a whole number"},
        {"bls.partition_ratio", -1, "tunable \"bls.partition_ratio\" takes a number from 0 to 1000000000"},
        {"bls.partition_budget", 0, "takes a whole number from 1 to 2147483647"},
      },
      [](const pelorus::BLSTuning& tuning, const pelorus::BLSTuning& defaults) {
        // Runs only for refused settings. A member added to BLSTuning needs its own comparison
        // here, or a refusal that changes it would go unnoticed.
        EXPECT_EQ(tuning.requested_mcs, defaults.requested_mcs);
        EXPECT_EQ(tuning.partition_ratio, defaults.partition_ratio);
        EXPECT_EQ(tuning.partition_budget, defaults.partition_budget);
        EXPECT_EQ(tuning.polish_work, defaults.polish_work);
      });
}

TEST(BLSInit, RelaxesEverySoftClauseAndStratifiesTheWeights) {
  // `weights` is expanded into single soft clauses, `lines` is the complete expected output of
  // building the solver, and `partitions` lists the lightest weight of each partition, heaviest
  // partition first.
  struct Case {
    std::vector<std::pair<uint64_t, int>> weights;  // weight, clause count
    std::vector<std::string> lines;
    std::vector<uint64_t> partitions;
  };
  // The expected Max. Weight is the sum over all clauses: 20 * 5 + 3 * 1 = 103 in the second case
  // and 2 * 9 + 2 * 4 + 2 = 28 in the third.
  const Case cases[] = {
      {{{1, 4}},
       {"c Max. Weight: 4", "c Stratification: partition 0, nclauses = 4, nweights = 1"},
       {1}},
      {{{5, 20}, {1, 3}},
       {"c Max. Weight: 103", "c Stratification: partition 0, nclauses = 20, nweights = 1",
        "c Stratification: partition 1, nclauses = 3, nweights = 1"},
       {5, 1}},
      {{{9, 2}, {4, 2}, {2, 1}},  // too few clauses per weight: one partition
       {"c Max. Weight: 28", "c Stratification: partition 0, nclauses = 5, nweights = 3"},
       {2}},
  };
  for (const Case& c : cases) {
    Instance in;
    in.nVars = 1;
    for (const auto& w : c.weights)
      for (int k = 0; k < w.second; k++) {
        // All soft clauses are the same, as only their number and weights matter for the
        // stratification.
        in.soft.push_back({1});
        in.weights.push_back(w.first);
      }
    std::unique_ptr<BLS> alg(new BLS());
    alg->loadFormula(mstest::buildFormula(in, true));
    Kestrel::Solver* solver = nullptr;
    const std::string out = mstest::captureOutput([&] { solver = alg->my_getSolver(); });
    // Compares every line in order, so a line added to or removed from the solver setup's output
    // fails here.
    EXPECT_EQ(mstest::splitLines(out), c.lines);
    std::vector<uint64_t> partitions;
    for (int i = 0; i < alg->_partitionWeights.size(); i++) partitions.push_back(alg->_partitionWeights[i]);
    EXPECT_EQ(partitions, c.partitions);

    pelorus::MaxSATFormula* f = alg->getMaxSATFormula();
    // The instance has one variable, and each soft clause adds one relaxation variable, also when
    // clauses are identical.
    EXPECT_EQ(f->nVars(), 1 + f->nSoft());
    EXPECT_EQ(solver->nVars(), f->nVars());
    for (int i = 0; i < f->nSoft(); i++) {
      const pelorus::Soft& s = f->getSoftClause(i);
      ASSERT_EQ(s.relaxation_vars.size(), 1);
      // A literal's integer is twice its variable, plus one if negated. Relaxation variables
      // follow variable 0 in clause order, so clause 0 has variable 1 and literal 2, and clause 3
      // has variable 4 and literal 8, all positive.
      EXPECT_EQ(Kestrel::toInt(s.relaxation_vars[0]), 2 * (1 + i));
      EXPECT_EQ(s.assumption_var, s.relaxation_vars[0]);
    }
    EXPECT_TRUE(alg->getSmallestModel().empty());
  }
}

}  // namespace
