// Allocation failures injected into the SAT side and into the final report.
// Every operator new and every realloc (the solver's containers) of this
// program passes the hook below; once armed, the n-th allocation from then
// on and all later ones fail, as when memory is exhausted. Whatever
// allocation fails, the SAT side is either intact or switched off with its
// one comment line, no exception leaves the hand-over points, and the local
// search keeps its state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bridge.h"
#include "fixture.h"
#include "memory_guard.h"
#include "parameters.h"
#include "rambler.h"
#include "run.h"

namespace {
long long countdown = -1;  // -1: the hook is off
long long allocations = 0;  // counted while the hook is off

bool allocation_fails() {
  if (countdown < 0) {
    ++allocations;
    return false;
  }
  if (countdown > 0) --countdown;
  return countdown == 0;
}
void arm(long long nth) { countdown = nth; }
void disarm() { countdown = -1; }
}  // namespace

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (allocation_fails()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

extern "C" void* __real_realloc(void* p, std::size_t size);
extern "C" void* __wrap_realloc(void* p, std::size_t size) {
  if (allocation_fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_realloc(p, size);
}

namespace {

const char* const off_line = "c out of memory on the SAT side: SAT-based steps off for the rest of the run";

std::string instance_text() { return lstest::planted_instance(7); }

RunSettings linear_settings() {
  RunSettings s;
  s.algorithm = RunAlgorithm::linear;
  return s;
}

struct HybridRun {
  Rambler r;
  RunSettings settings = linear_settings();
  Bridge bridge{r, settings};
  std::vector<int> working;
  ~HybridRun() {
    bridge.release();
    r.free_memory();
  }

  void load() {
    ASSERT_EQ(lstest::load(r, instance_text()), Rambler::ReadStatus::ok);
    r.apply_parameters(tunables::weighted);
    r.attach_sat_side(&bridge);
    EngineSetup setup;
    setup.out = stdout;
    r.configure(setup);
    working.assign(static_cast<std::size_t>(Inspect::nvars(r)) + 1, 0);
    working.reserve(4 * working.size());
    r.init(working);  // the all-false assignment, infeasible: a repair first
  }
};

// Counts the allocations of `step`, then runs it once more failing at each
// sampled allocation in turn; returns how many runs switched the SAT side off.
template <class Setup, class Step>
int inject_everywhere(Setup setup, Step step) {
  long long total;
  {
    HybridRun run;
    setup(run);
    allocations = 0;
    step(run);
    total = allocations;
  }
  EXPECT_GT(total, 10);
  int switched_off = 0;
  const long long stride = total > 400 ? total / 400 : 1;
  for (long long nth = 1; nth <= total + 1; nth += stride) {
    HybridRun run;
    setup(run);
    testing::internal::CaptureStdout();
    arm(nth);
    EXPECT_NO_THROW(step(run)) << "allocation " << nth;
    disarm();
    std::string output = testing::internal::GetCapturedStdout();
    std::size_t at = output.find(off_line);
    if (!run.bridge.running()) {
      EXPECT_NE(at, std::string::npos) << "allocation " << nth;
      EXPECT_FALSE(run.bridge.in_sat_phase);
      ++switched_off;
      // Switched off for good: a later block does nothing.
      run.bridge.improvement_step(run.working);
      EXPECT_FALSE(run.bridge.running());
    } else {
      EXPECT_EQ(at, std::string::npos) << "allocation " << nth;
    }
    EXPECT_TRUE(at == std::string::npos || output.find(off_line, at + 1) == std::string::npos);
    lstest::expect_consistent_state(run.r);
  }
  return switched_off;
}

TEST(AllocationFailure, WhileTheSatSideIsBuiltSwitchesItOff) {
  int off = inject_everywhere([](HybridRun& run) { run.load(); }, [](HybridRun& run) { run.bridge.start(); });
  EXPECT_GT(off, 0);
}

TEST(AllocationFailure, WhileTheSatSideWorksSwitchesItOff) {
  // Two blocks: a repair of the infeasible start, then an improvement with
  // encoding and blocking clauses.
  int off = inject_everywhere(
      [](HybridRun& run) {
        run.load();
        run.bridge.start();
        ASSERT_TRUE(run.bridge.running());
      },
      [](HybridRun& run) {
        for (int block = 0; block < 2 && run.bridge.running(); ++block) run.bridge.improvement_step(run.working);
      });
  EXPECT_GT(off, 0);
}

TEST(AllocationFailure, AfterASolutionTheRunKeepsIt) {
  // An allocation that fails outside the SAT side, once a solution is known.
  const std::string text = instance_text();
  for (RunAlgorithm algorithm : {RunAlgorithm::local_search, RunAlgorithm::linear}) {
    RunSettings settings;
    settings.algorithm = algorithm;
    long long first = -1;
    settings.on_improvement = [&](long long cost, const char*) {
      if (first < 0) first = cost;
      throw std::bad_alloc();
    };
    ::Run run(settings);
    ASSERT_TRUE(run.read_text(text.data(), text.size(), "planted.wcnf"));
    const RunOutcome& outcome = run.solve();
    EXPECT_EQ(outcome.verdict, RunVerdict::out_of_memory);
    EXPECT_EQ(outcome.cost, first);
    EXPECT_EQ(outcome.best.size(), 31u);
  }
}

// An allocation failure that nothing caught, before a solution is known:
// the error line, then "s UNKNOWN" (the lines go to standard error here, so
// that the death test sees them) and the status of a run without a solution.
TEST(AllocationFailure, UncaughtBeforeASolutionIsAnError) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        install_memory_guard();
        arm(1);
        try {
          std::vector<int> grown(1000);
        } catch (...) {
          std::terminate();
        }
      },
      testing::ExitedWithCode(40), "^c error: out of memory\ns UNKNOWN\n$");
}

}  // namespace
