// The MaxSAT base class: model costs, the lexicographic weight test, model
// saving, and the answer and configuration printouts.
#include <algorithm>
#include <functional>

#include "MaxSAT.h"
#include "maxsat_support.h"

namespace {

using Kestrel::lbool;
using Kestrel::vec;
using mstest::captureOutput;
using mstest::splitLines;
using pelorus::MaxSAT;

// Value i of the list is for variable i + 1 in the signed literals the instances use, so {0, 0, 1}
// sets x1 and x2 false and x3 true. The vector is cleared first, so a test can refill the same
// one.
void valuesOf(std::initializer_list<int> bits, vec<lbool>& m) {
  m.clear();
  for (int b : bits) m.push(b ? Kestrel::l_True : Kestrel::l_False);
}

TEST(MaxSATBase, CostCountsFalsifiedSoftClausesWithOptionalWeightFilter) {
  mstest::Instance in;
  in.nVars = 3;
  // Under x1 = 0, x2 = 0, x3 = 1 the last clause {-1, 3} holds. It shares weight 2 with {-3}, so
  // the filtered sum below also shows that a matching weight alone adds nothing.
  in.soft = {{1, 2}, {-3}, {}, {-1, 3}};
  in.weights = {4, 2, 5, 2};
  MaxSAT alg;
  alg.loadFormula(mstest::buildFormula(in, true));

  vec<lbool> m;
  valuesOf({0, 0, 1}, m);  // falsifies {1,2}, {-3} and the empty clause
  EXPECT_EQ(alg.computeCostModel(m), 4u + 2u + 5u);
  EXPECT_EQ(alg.computeCostModel(m, 2), 2u + 5u);  // the empty clause counts under any filter
  EXPECT_EQ(alg.computeCostModel(m, 4), 4u + 5u);
  vec<lbool> best;
  // Every non-empty clause holds here, so only the empty clause's weight 5 remains, a cost no
  // model can avoid.
  valuesOf({0, 1, 0}, best);
  EXPECT_EQ(alg.computeCostModel(best), 5u);
}

TEST(MaxSATBase, LexicographicTestAcceptsEqualityAndKeepsDistinctWeights) {
  // One weight list with the expected answer: true when each distinct weight is at least the sum
  // of all strictly lighter ones.
  struct Case {
    std::vector<uint64_t> weights;
    bool bmo;
  };
  const Case cases[] = {
      {{3, 1, 1, 1}, true},    // 3 >= 3
      {{3, 1, 1, 1, 1}, false},  // 3 < 4
      {{4, 2, 1}, true},
      {{2, 2, 1, 1}, true},
      {{5, 5, 5}, true},
      {{1, 6, 2, 3}, true},   // 6 >= 6, 3 >= 3, 2 >= 1
      {{5, 3, 3}, false},     // 5 < 6
  };
  for (const Case& c : cases) {
    mstest::Instance in;
    in.nVars = 1;
    for (uint64_t w : c.weights) {
      // The clauses are all the same, so only the weights can decide the answer.
      in.soft.push_back({1});
      in.weights.push_back(w);
    }
    // Independent answer: every distinct weight against all lighter clauses.
    bool expected = true;
    for (uint64_t w : c.weights) {
      uint64_t lighter = 0;
      // The strict comparison leaves equal weights out of the sum: in {2, 2, 1, 1} a weight of 2
      // is held against 1 + 1 = 2 and passes, and in {5, 5, 5} nothing is lighter, so the sum is
      // 0.
      for (uint64_t u : c.weights)
        if (u < w) lighter += u;
      if (w < lighter) expected = false;
    }
    // Checks the table itself first, so that a mistyped entry is not taken for a wrong answer from
    // isBMO.
    ASSERT_EQ(expected, c.bmo) << "table entry disagrees with the definition";

    // Two objects, because isBMO(true) is expected to fill orderWeights and isBMO(false) to leave
    // it empty; on one object the first call could hide what the second does.
    MaxSAT cached, plain;
    cached.loadFormula(mstest::buildFormula(in, true));
    plain.loadFormula(mstest::buildFormula(in, true));
    EXPECT_EQ(cached.isBMO(true), c.bmo);
    EXPECT_EQ(plain.isBMO(false), c.bmo);
    EXPECT_TRUE(plain.orderWeights.empty());
    std::vector<uint64_t> distinct(c.weights);
    std::sort(distinct.begin(), distinct.end(), std::greater<uint64_t>());
    // std::unique drops only adjacent repeats, so the sort has to come first. {5, 3, 3} becomes
    // {5, 3}, and that list is expected even though the answer for it is false.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(cached.orderWeights, distinct);
  }
}

TEST(MaxSATBase, SavedModelCoversInitialVariablesOnly) {
  mstest::Instance in;
  in.nVars = 2;
  MaxSAT alg;
  alg.loadFormula(mstest::buildFormula(in, false));
  alg.getMaxSATFormula()->newLiteral(false);  // a later relaxation variable
  vec<lbool> m;
  // Four values for a formula loaded with two variables: the last two must be dropped, although
  // newLiteral has added a variable since loading.
  valuesOf({1, 0, 1, 1}, m);
  alg.saveModel(m);
  // Stops the test on a wrong size, since the lines below index the model.
  ASSERT_EQ(alg.model.size(), 2);
  EXPECT_EQ(alg.model[0], Kestrel::l_True);
  EXPECT_EQ(alg.model[1], Kestrel::l_False);
}

TEST(MaxSATBase, AnswerLines) {
  mstest::Instance in;
  in.nVars = 2;
  MaxSAT alg;
  alg.loadFormula(mstest::buildFormula(in, false));
  alg.setPrintModel(true);
  // No model has been saved yet, so the unknown status prints as UNKNOWN; after saveModel the same
  // status is expected to print SATISFIABLE with the values.
  EXPECT_EQ(captureOutput([&] { alg.printAnswer(pelorus::_UNKNOWN_); }), "s UNKNOWN\n");
  EXPECT_EQ(captureOutput([&] { alg.printAnswer(pelorus::_UNSATISFIABLE_); }), "s UNSATISFIABLE\n");
  EXPECT_EQ(captureOutput([&] { alg.printAnswer(99); }), "c Error: Invalid answer type.\n");
  vec<lbool> m;
  valuesOf({0, 1}, m);
  alg.saveModel(m);
  // The value line holds signed literals counted from 1, so {0, 1} prints as -1 2, with a space
  // after the last one.
  EXPECT_EQ(captureOutput([&] { alg.printAnswer(pelorus::_UNKNOWN_); }), "s SATISFIABLE\nv -1 2 \n");
  EXPECT_EQ(captureOutput([&] { alg.printAnswer(pelorus::_OPTIMUM_); }), "s OPTIMUM FOUND\nv -1 2 \n");
}

TEST(MaxSATBase, ConfigurationLinesAreFramedAt107Columns) {
  MaxSAT alg;
  const std::string out = captureOutput([&] {
    alg.print_Card_configuration(pelorus::_CARD_CNETWORKS_);
    alg.print_Card_configuration(pelorus::_CARD_TOTALIZER_);
    alg.print_Card_configuration(pelorus::_CARD_MTOTALIZER_);
    alg.print_PB_configuration(pelorus::_PB_SWC_);
    alg.print_PB_configuration(pelorus::_PB_GTE_);
    alg.print_AMO_configuration(pelorus::_AMO_LADDER_);
  });
  const std::vector<std::string> lines = splitLines(out);
  // In the order of the print calls above, since line i is matched with entry i.
  const char* values[] = {"CNetworks", "Totalizer", "Modulo Totalizer", "SWC", "GTE", "Ladder"};
  ASSERT_EQ(lines.size(), 6u);
  for (size_t i = 0; i < lines.size(); i++) {
    EXPECT_EQ(lines[i].size(), 107u) << lines[i];
    EXPECT_EQ(lines[i].back(), '|');
    // The space after the name requires padding before the closing bar. "Totalizer " would also
    // match the modulo line, so the exact prefix check below tells those two apart.
    EXPECT_NE(lines[i].find(std::string(values[i]) + " "), std::string::npos) << lines[i];
  }
  // The label part takes 33 characters and "Modulo Totalizer" 16, which gives the 49 compared.
  EXPECT_EQ(lines[2].substr(0, 49), "c |  Cardinality Encoding:       Modulo Totalizer");

  // A value that matches no encoding must give the error line followed by an unknown answer, and
  // nothing else.
  EXPECT_EQ(captureOutput([&] { alg.print_Card_configuration(7); }),
            "c Error: Invalid cardinality encoding.\ns UNKNOWN\n");
  EXPECT_EQ(captureOutput([&] { alg.print_PB_configuration(7); }), "c Error: Invalid PB encoding.\ns UNKNOWN\n");
  EXPECT_EQ(captureOutput([&] { alg.print_AMO_configuration(7); }), "c Error: Invalid AMO encoding.\ns UNKNOWN\n");
}

TEST(MaxSATBase, BaseSearchAnswersError) {
  const mstest::Answer e = mstest::runSearch([] {
    MaxSAT alg;
    return alg.search();
  });
  EXPECT_EQ(e.status, pelorus::_ERROR_);
  EXPECT_EQ(e.out, "Error: Invalid MaxSAT algoritm.\n");
}

}  // namespace
