// The value list that the hybrid bridge adopts from the linear search: the
// solver's most recent model, also when that model came from the bridge's
// own call and the search that followed found nothing.
#include <memory>

#include "algorithms/Alg_LinearSU.h"
#include "maxsat_support.h"

using mstest::Instance;

TEST(LinearSUValueList, FollowsTheSolversMostRecentModel) {
  // x1 or x2 hard; soft: x1 (1), x2 (1). Optimum 0 at x1 = x2 = 1.
  Instance in;
  in.nVars = 2;
  in.hard = {{1, 2}};
  in.weights = {1, 1};
  in.soft = {{1}, {2}};
  std::unique_ptr<pelorus::LinearSU> alg(
      new pelorus::LinearSU(pelorus::_VERBOSITY_MINIMAL_, true, pelorus::_CARD_MTOTALIZER_, pelorus::_PB_SWC_));
  pelorus::LinearSUTuning unpolished;  // the models as the solver found them
  unpolished.polish_work = 0;
  alg->setTuning(unpolished);
  alg->loadFormula(mstest::buildFormula(in, false));
  Kestrel::Solver* solver = nullptr;
  mstest::captureOutput([&] { solver = alg->my_getSolver(false); });

  // The search under -x2 finds cost 1 at x1 = 1, x2 = 0 and bounds the cost below 1.
  Kestrel::vec<Kestrel::Lit> notX2;
  notX2.push(mstest::toLit(-2));
  mstest::captureOutput([&] { alg->my_search(100000, notX2); });
  EXPECT_EQ(alg->my_getModel().at(1), 1);
  EXPECT_EQ(alg->my_getModel().at(2), 0);

  // The bridge's own call finds the cost-0 model; a search under -x1 then
  // finds nothing, and the list is that latest model.
  Kestrel::vec<Kestrel::Lit> none;
  solver->budgetOff();
  ASSERT_TRUE(solver->solveLimited(none) == Kestrel::l_True);
  Kestrel::vec<Kestrel::Lit> notX1;
  notX1.push(mstest::toLit(-1));
  mstest::captureOutput([&] { alg->my_search(100000, notX1); });
  const std::vector<int> values = alg->my_getModel();
  ASSERT_EQ(static_cast<int>(values.size()), solver->nVars() + 1);
  EXPECT_EQ(values[1], 1);
  EXPECT_EQ(values[2], 1);
}
