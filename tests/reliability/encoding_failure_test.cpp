// A constraint too large to encode on the SAT side: the bridge catches the
// encoding failure, switches the SAT side off with its one comment line, and
// the local search keeps its state and its best solution. The bridge's
// algorithm is replaced by one that builds a solver over the hard clauses
// and fails as an encoding does on its first improvement or complete step.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EncodingError.h"
#include "MaxTypes.h"
#include "bridge.h"
#include "encodings/Encodings.h"
#include "fixture.h"
#include "parameters.h"
#include "rambler.h"

namespace {

class FailingEncoding : public ImprovementAlgorithm {
 public:
  Kestrel::Solver* build(pelorus::MaxSATFormula* formula, bool) override {
    solver_.reset(new Kestrel::Solver);
    for (int v = 0; v < formula->nVars(); ++v) solver_->newVar();
    pelorus::addHardClauses(*solver_, *formula, formula->nHard());
    return solver_.get();
  }
  std::vector<int> improve(Kestrel::vec<Kestrel::Lit>&, int, int) override { fail(); }
  std::vector<int> last_solution(int) override { return {-1}; }
  void set_upper_bound(uint64_t) override {}
  std::vector<int> complete_step(int, int64_t, int) override { fail(); }
  int proof() const override { return pelorus::_UNKNOWN_; }

 private:
  [[noreturn]] static void fail() { throw pelorus::EncodingError(pelorus::kOverflowMessage); }
  std::unique_ptr<Kestrel::Solver> solver_;
};

const char* const off_line =
    "c a constraint too large to encode on the SAT side: SAT-based steps off for the rest of the run";

std::string instance_text() { return lstest::planted_instance(11); }

TEST(EncodingFailure, SwitchesTheSatSideOffAndKeepsTheLocalSearchAndItsBest) {
  Rambler r;
  ASSERT_EQ(lstest::load(r, instance_text()), Rambler::ReadStatus::ok);
  r.apply_parameters(tunables::weighted);
  RunSettings settings;
  settings.algorithm = RunAlgorithm::linear;
  Bridge bridge(r, settings);
  r.attach_sat_side(&bridge);
  EngineSetup setup;
  setup.out = stdout;
  r.configure(setup);
  std::vector<int> working(static_cast<std::size_t>(Inspect::nvars(r)) + 1, 0);
  r.init(working);  // infeasible: the block repairs it first, then improves
  ASSERT_GT(Inspect::hard_usat_nb(r), 0);

  testing::internal::CaptureStdout();
  bridge.start();
  ASSERT_TRUE(bridge.running());
  delete bridge.algorithm;
  bridge.algorithm = new FailingEncoding;
  bridge.sat_solver = bridge.algorithm->build(bridge.formula, Inspect::weighted(r) != 0);
  EXPECT_NO_THROW(bridge.improvement_step(working));
  const std::string output = testing::internal::GetCapturedStdout();

  EXPECT_FALSE(bridge.running());
  EXPECT_FALSE(bridge.in_sat_phase);
  const std::size_t at = output.find(off_line);
  ASSERT_NE(at, std::string::npos) << output;
  EXPECT_EQ(output.find(off_line, at + 1), std::string::npos);
  EXPECT_EQ(output.find("s UNKNOWN"), std::string::npos) << output;
  // The repair's solution stays the run's best.
  EXPECT_EQ(Inspect::best_feasible(r), 1);
  EXPECT_EQ(Inspect::hard_usat_nb(r), 0);
  lstest::expect_consistent_state(r);

  // Later blocks do nothing; the local search goes on.
  testing::internal::CaptureStdout();
  bridge.improvement_step(working);
  bridge.complete_step(working);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(bridge.running());
  r.free_memory();
}

}  // namespace

