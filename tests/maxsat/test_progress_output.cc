// The progress stream of the algorithms: every line they print goes to the
// stream their owner sets, exactly as it goes to standard output by default,
// and nowhere when it is null; the answer does not depend on it.
#include <climits>
#include <memory>

#include "algorithms/Alg_BLS.h"
#include "algorithms/Alg_LinearSU.h"
#include "maxsat_support.h"

namespace {

using Kestrel::Lit;
using Kestrel::vec;
using mstest::Instance;

// kDefault never calls setProgressOutput, so it tests the stream an algorithm starts with; kNone
// passes a null stream explicitly.
enum class Sink { kDefault, kFile, kNone };

struct Printed {
  int code = -1;
  std::string stdoutText;  // what reached standard output
  std::string fileText;    // what reached the stream set
};

// Runs `body` on a fresh algorithm whose progress goes to `sink`.
template <class Algorithm>
Printed runWith(Sink sink, const std::function<Algorithm*()>& make, const std::function<int(Algorithm&)>& body) {
  // The temporary file is opened for every sink but handed over only for kFile, so fileText stays
  // empty in the other two cases.
  Printed p;
  // Takes ownership of what make returns. The object is destroyed only on return, after the file
  // is closed, so its destructor must not write to the stream.
  std::unique_ptr<Algorithm> alg(make());
  FILE* file = tmpfile();
  if (sink == Sink::kFile) alg->setProgressOutput(file);
  if (sink == Sink::kNone) alg->setProgressOutput(nullptr);
  p.stdoutText = mstest::captureOutput([&] { p.code = body(*alg); });
  // Flushing and rewinding come before the read, because a stream cannot go straight from writing
  // to reading and the text starts at the beginning of the file.
  fflush(file);
  rewind(file);
  char buf[4096];
  // Appends by the count read, since the buffer has no terminator; a count of zero ends the loop.
  for (size_t n; (n = fread(buf, 1, sizeof buf, file)) > 0;) p.fileText.append(buf, n);
  fclose(file);
  return p;
}

template <class Algorithm>
void expectSameLinesEverywhere(const std::string& what, const std::function<Algorithm*()>& make,
                               const std::function<int(Algorithm&)>& body) {
  // Adds the algorithm, mode and seed to any failure message from the checks below.
  SCOPED_TRACE(what);
  // The default run is the reference for the other two. Each run builds its own algorithm, so no
  // solver state carries over and the outputs can be compared exactly.
  const Printed byDefault = runWith<Algorithm>(Sink::kDefault, make, body);
  const Printed toFile = runWith<Algorithm>(Sink::kFile, make, body);
  const Printed silent = runWith<Algorithm>(Sink::kNone, make, body);
  // Without this, an algorithm that printed nothing would pass the comparisons below.
  ASSERT_NE(byDefault.stdoutText, "");
  EXPECT_EQ(toFile.stdoutText, "");
  EXPECT_EQ(toFile.fileText, byDefault.stdoutText);
  EXPECT_EQ(silent.stdoutText, "");
  EXPECT_EQ(silent.fileText, "");
  EXPECT_EQ(toFile.code, byDefault.code);
  EXPECT_EQ(silent.code, byDefault.code);
}

TEST(ProgressOutput, GoesToTheStreamSetAndNowhereWhenNull) {
  for (uint32_t seed = 1; seed <= 3; seed++) {
    const Instance unit = mstest::randomInstance(seed, mstest::Weights::kUnit);
    const Instance weighted = mstest::randomInstance(seed, mstest::Weights::kRandom);
    const Instance lex = mstest::randomInstance(seed, mstest::Weights::kLexicographic);
    const std::string tag = " seed " + std::to_string(seed);
    for (const Instance* in : {&unit, &weighted, &lex}) {
      // Compares addresses: only the unit instance is loaded as unweighted, the other two as
      // weighted.
      const bool weightedType = in != &unit;
      // Minimal verbosity: the statistics carry CPU times.
      auto lsu = [in, weightedType] {
        auto* alg = new pelorus::LinearSU(pelorus::_VERBOSITY_MINIMAL_);
        alg->loadFormula(mstest::buildFormula(*in, weightedType));
        alg->setPrintModel(true);
        return alg;
      };
      expectSameLinesEverywhere<pelorus::LinearSU>("LinearSU standard" + tag, lsu,
                                                   [](pelorus::LinearSU& a) { return a.search(); });
      expectSameLinesEverywhere<pelorus::LinearSU>("LinearSU hybrid" + tag, lsu, [](pelorus::LinearSU& a) {
        // The hybrid path asks for the solver before searching, and the empty literal list means
        // the search runs under no assumptions.
        a.my_getSolver(true);
        vec<Lit> none;
        return a.my_search(100000, none);
      });
      auto bls = [in] {
        auto* alg = new pelorus::BLS(0, INT_MAX, -1);
        // All three instances are loaded as weighted here, the unit one included, unlike for
        // LinearSU.
        alg->loadFormula(mstest::buildFormula(*in, true));
        alg->setPrintModel(true);
        return alg;
      };
      expectSameLinesEverywhere<pelorus::BLS>("BLS standard" + tag, bls, [](pelorus::BLS& a) { return a.search(); });
      expectSameLinesEverywhere<pelorus::BLS>("BLS hybrid" + tag, bls, [](pelorus::BLS& a) {
        a.my_getSolver();
        vec<Lit> none;
        a.my_search(none);
        // The code compared across the sinks is the best cost found, not a search status.
        // UINT64_MAX stands for no cost found and becomes -1.
        return static_cast<int>(a._smallestCost == UINT64_MAX ? -1 : static_cast<int64_t>(a._smallestCost));
      });
    }
  }
}

TEST(ProgressOutput, SilentBaseSearchStillAnswersError) {
  // The message that the base search prints by default must vanish with a null stream, while the
  // returned status stays the same.
  const Printed p = runWith<pelorus::MaxSAT>(
      Sink::kNone, [] { return new pelorus::MaxSAT(); }, [](pelorus::MaxSAT& a) { return a.search(); });
  EXPECT_EQ(p.code, pelorus::_ERROR_);
  EXPECT_EQ(p.stdoutText, "");
}

}  // namespace
