// Writes the SAT problems that drift-lin hands to Kestrel on one MaxSAT
// instance, as DIMACS CNF files for timing SAT solvers on them. The
// instance is read and turned into the MaxSAT formula and LinearSU's solver
// as a run does (the programs' reader, formula_of, my_getSolver); LinearSU
// is given a best cost (setUpperBound) and its search is started, and its
// first SAT call is caught before its first decision, written out and
// stopped. So each file is the call the run makes in that state, with the
// bound encoded as the run encodes it (one cardinality or pseudo-Boolean
// bound over all soft clauses; over the weights divided by a scale, or level
// by level with the level's bound among the assumptions, where the run goes
// by weight levels):
//
//   NAME.below-COST.cnf   the linear search's call once COST is the best
//                         cost known (models cheaper than COST), no
//                         assumptions; at the best known cost, the proof of
//                         optimality;
//   NAME.core.cnf         the hard and relaxed soft clauses, no bound, under
//   + .assumptions        the assumptions that every relaxation literal is
//                         false: the call whose failed assumptions are a core;
//   NAME.improveK.cnf     the improvement call once a given model's cost is
//   + .assumptions        the best: the bound below that cost, under a random
//                         half of the model's values (each dropped with
//                         probability one half, as the improvement block
//                         thins them).
//
// An .assumptions file holds one list of DIMACS literals ended by 0, the
// format of `kestrel FILE.cnf ASSUMPTIONS`. The written clauses are those the
// solver holds at level 0: its clauses of two or more literals and its
// level-0 trail as unit clauses (an empty clause when it already knows the
// set unsatisfiable), which have the same models as the clauses it was given.
//
// Usage: sat_side_calls INSTANCE OUTDIR [--below COST]... [--name NAME]
//          [--model FILE [--samples K] [--seed S]] [--solve CONFLICTS]
//   COST   a cost in the instance's own weights (one file per --below);
//   NAME   the files' prefix (default: the instance's file name, without
//          .wcnf and a compression suffix);
//   FILE   a run's output (its "v" line: one 0 or 1 per variable);
//   K      improvement calls to write (default 3), S the seed of their
//          choice of assumptions (default 1);
//   CONFLICTS  when given, each call is also solved here, by the solver that
//          built it, within that conflict budget; the answer goes into the
//          file's comment "c answer: SAT|UNSAT|UNKNOWN" and the report line.
// Prints one line per written file: "wrote PATH kind K vars V clauses C
// assumptions A answer R" (R "-" without --solve); a call that the run does
// not make (a bound above every assignment's cost; no soft clause; a model
// of cost 0; no bound encodable) is reported by a line "skipped KIND: WHY".
// Exit 0, or 2 on bad arguments or input.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MaxSATFormula.h"
#include "algorithms/Alg_LinearSU.h"
#include "bridge.h"
#include "core/Solver.h"
#include "rambler.h"
#include "random_generator.h"

namespace {

using Kestrel::lbool;
using Kestrel::Lit;
using Kestrel::Solver;
using Kestrel::vec;

constexpr int kDefaultSamples = 3;
constexpr int kExitBadInput = 2;

struct Arguments {
  const char* instance = nullptr;
  std::string outdir;
  std::string name;
  std::vector<long long> below;
  const char* model_file = nullptr;
  int samples = kDefaultSamples;
  unsigned seed = 1;
  long long solve_conflicts = -1;  // -1: do not solve
};

// Bad arguments or input, or a file that cannot be written; main reports it.
struct Failure {
  std::string why;
};

[[noreturn]] void fail(const std::string& why) { throw Failure{why}; }

Arguments parse_arguments(int argc, char** argv) {
  Arguments a;
  std::vector<const char*> positional;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) fail("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--below")
      a.below.push_back(std::atoll(value()));
    else if (arg == "--name")
      a.name = value();
    else if (arg == "--model")
      a.model_file = value();
    else if (arg == "--samples")
      a.samples = std::atoi(value());
    else if (arg == "--seed")
      a.seed = static_cast<unsigned>(std::strtoul(value(), nullptr, 10));
    else if (arg == "--solve")
      a.solve_conflicts = std::atoll(value());
    else if (arg.size() > 1 && arg[0] == '-')
      fail("unknown option " + arg);
    else
      positional.push_back(argv[i]);
  }
  if (positional.size() != 2)
    fail("usage: sat_side_calls INSTANCE OUTDIR [--below COST]... [--name NAME] [--model FILE [--samples K] [--seed S]] [--solve CONFLICTS]");
  a.instance = positional[0];
  a.outdir = positional[1];
  if (a.name.empty()) {
    std::string base = a.instance;
    base = base.substr(base.find_last_of('/') + 1);
    for (const char* suffix : {".xz", ".gz", ".bz2", ".wcnf", ".cnf"})
      if (base.size() > std::strlen(suffix) && base.compare(base.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
        base.resize(base.size() - std::strlen(suffix));
    a.name = base;
  }
  return a;
}

// The values of a run's "v" line: one 0 or 1 per variable.
std::vector<char> read_model(const char* path) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot open ") + path);
  std::vector<char> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("v ", 0) != 0) continue;
    for (char ch : line.substr(2))
      if (ch == '0' || ch == '1') values.push_back(ch == '1');
  }
  return values;
}

std::string dimacs(Lit l) { return (Kestrel::sign(l) ? "-" : "") + std::to_string(Kestrel::var(l) + 1); }

// Writes the clauses `s` holds (see the top of the file) and, when there are
// assumptions, PATH's .assumptions file. Returns the clause count.
long long write_call(Solver& s, const std::string& path, const vec<Lit>& assumptions, const std::string& comment) {
  assert(s.trail_lim.size() == 0);
  long long clauses = s.okay() ? s.trail.size() : 1;
  if (s.okay())
    for (int i = 0; i < s.clauses.size(); i++) clauses += s.ca[s.clauses[i]].mark() != 1;
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) fail("cannot write " + path);
  std::fprintf(f, "c %s\np cnf %d %lld\n", comment.c_str(), s.nVars(), clauses);
  if (!s.okay()) {
    std::fprintf(f, "0\n");
  } else {
    for (int i = 0; i < s.trail.size(); i++) std::fprintf(f, "%s 0\n", dimacs(s.trail[i]).c_str());
    for (int i = 0; i < s.clauses.size(); i++) {
      const Kestrel::Clause& c = s.ca[s.clauses[i]];
      if (c.mark() == 1) continue;
      for (int k = 0; k < c.size(); k++) std::fprintf(f, "%s ", dimacs(c[k]).c_str());
      std::fprintf(f, "0\n");
    }
  }
  if (std::fclose(f) != 0) fail("cannot write " + path);
  if (assumptions.size() > 0) {
    const std::string apath = path.substr(0, path.size() - 4) + ".assumptions";
    std::FILE* a = std::fopen(apath.c_str(), "w");
    if (a == nullptr) fail("cannot write " + apath);
    for (int i = 0; i < assumptions.size(); i++) std::fprintf(a, "%s ", dimacs(assumptions[i]).c_str());
    std::fprintf(a, "0\n");
    if (std::fclose(a) != 0) fail("cannot write " + apath);
  }
  return clauses;
}

// The instance as a run holds it, and a LinearSU over a fresh copy of its
// formula (each call kind gets its own, as bounds only tighten).
class Instance {
 public:
  explicit Instance(const char* path) {
    std::string error;
    if (r_.read_instance(path, error) != Rambler::ReadStatus::ok) fail(std::string(path) + ": " + error);
  }
  ~Instance() { r_.free_memory(); }

  std::unique_ptr<pelorus::LinearSU> linear_search() const {
    auto lsu = std::make_unique<pelorus::LinearSU>(pelorus::_VERBOSITY_MINIMAL_, true, pelorus::_CARD_MTOTALIZER_,
                                                    pelorus::_PB_SWC_);
    lsu->setProgressOutput(nullptr);
    lsu->loadFormula(formula_of(r_));
    lsu->my_getSolver(r_.is_weighted());
    return lsu;
  }

  // A cost in the instance's weights as the bound of the formula's weights:
  // formula costs below the result are exactly the costs below `cost`.
  uint64_t formula_bound(long long cost) const {
    return static_cast<uint64_t>((cost + r_.weight_unit() - 1) / r_.weight_unit());
  }
  // The weight of all soft clauses, in the formula's weights.
  uint64_t formula_weight_sum() const { return static_cast<uint64_t>(r_.soft_weight_total()); }
  long long reported(uint64_t formula_cost) const { return static_cast<long long>(formula_cost) * r_.weight_unit(); }
  int nvars() const { return r_.variable_count(); }

 private:
  Rambler r_;
};

// Catches the next SAT call that the algorithm makes on `solver`: the
// solver asks its stop callback before its first decision, at level 0 with
// the call's assumptions in place; the call is written then and stopped (the
// algorithm sees a spent budget), and the stop holds until release().
class NextCall {
 public:
  NextCall(Solver& solver, std::string path, std::string comment)
      : solver_(solver), path_(std::move(path)), comment_(std::move(comment)), solves_before_(solver.solves) {
    solver_.setTerminate(this, &NextCall::poll);
  }
  ~NextCall() { release(); }
  void release() { solver_.setTerminate(nullptr, nullptr); }

  bool caught = false;
  vec<Lit> assumptions;
  long long clauses = 0;

 private:
  static int poll(void* self) {
    auto* c = static_cast<NextCall*>(self);
    if (c->solver_.solves == c->solves_before_) return 0;  // not inside a call yet
    if (!c->caught) {
      c->caught = true;
      c->solver_.assumptions.copyTo(c->assumptions);
      c->clauses = write_call(c->solver_, c->path_, c->assumptions, c->comment_);
    }
    return 1;
  }

  Solver& solver_;
  std::string path_, comment_;
  uint64_t solves_before_;
};

struct Writer {
  const Arguments& args;

  std::string path_of(const std::string& kind) const { return args.outdir + "/" + args.name + "." + kind + ".cnf"; }

  // Writes the call under `assumptions` on the solver as it stands.
  void write(Solver& s, const std::string& kind, const vec<Lit>& assumptions, const std::string& comment) {
    const long long clauses = write_call(s, path_of(kind), assumptions, comment);
    report(s, kind, assumptions, clauses);
  }

  // Writes the first SAT call of LinearSU's search under `assumptions`
  // (with the bound it has been given).
  void write_search_call(pelorus::LinearSU& lsu, const std::string& kind, vec<Lit>& assumptions,
                         const std::string& comment) {
    Solver& s = *lsu.solver;
    const uint64_t solves = s.solves;
    NextCall next(s, path_of(kind), comment);
    lsu.my_search(1, assumptions);
    next.release();
    if (next.caught) {
      report(s, kind, next.assumptions, next.clauses);
    } else if (s.solves > solves || !s.okay()) {
      // Refuted before any decision: the clauses it holds now (learnt units
      // at level 0, or the empty clause) are still the call's.
      write(s, kind, s.assumptions, comment + ", refuted at level 0");
    } else {
      std::printf("skipped %s: no call (%s)\n", kind.c_str(),
                  lsu.boundTooLarge ? "no bound can be encoded there" : "the search answered without one");
    }
  }

 private:
  void report(Solver& s, const std::string& kind, const vec<Lit>& assumptions, long long clauses) {
    const std::string path = path_of(kind);
    std::string answer = "-";
    // Solved after writing: solving adds learnt clauses and level-0 units.
    if (args.solve_conflicts >= 0) {
      vec<Lit> a;
      assumptions.copyTo(a);
      s.setConfBudget(args.solve_conflicts);
      const lbool r = s.solveLimited(a);
      s.budgetOff();
      answer = r == Kestrel::l_True ? "SAT" : r == Kestrel::l_False ? "UNSAT" : "UNKNOWN";
      std::FILE* f = std::fopen(path.c_str(), "a");
      if (f == nullptr) fail("cannot write " + path);
      std::fprintf(f, "c answer: %s\n", answer.c_str());
      std::fclose(f);
    }
    std::printf("wrote %s kind %s vars %d clauses %lld assumptions %d answer %s\n", path.c_str(), kind.c_str(),
                s.nVars(), clauses, assumptions.size(), answer.c_str());
  }
};

void write_calls(const Arguments& args) {
  Instance instance(args.instance);
  Writer writer{args};

  for (long long cost : args.below) {
    if (cost <= 0) fail("a bound must be above 0");
    if (instance.formula_bound(cost) > instance.formula_weight_sum()) {
      std::printf("skipped below-%lld: every assignment costs less\n", cost);
      continue;
    }
    auto lsu = instance.linear_search();
    lsu->setUpperBound(instance.formula_bound(cost));
    vec<Lit> none;
    writer.write_search_call(*lsu, "below-" + std::to_string(cost), none,
                             "the linear search's call once the best cost is " + std::to_string(cost));
  }
  {
    auto lsu = instance.linear_search();
    pelorus::MaxSATFormula& f = *lsu->getMaxSATFormula();
    vec<Lit> assumptions;
    for (int i = 0; i < f.nSoft(); i++) assumptions.push(~f.getSoftClause(i).relaxation_vars[0]);
    if (assumptions.size() == 0)
      std::printf("skipped core: no soft clause\n");
    else
      writer.write(*lsu->solver, "core", assumptions,
                   "hard clauses, relaxed soft clauses, every relaxation literal assumed false");
  }
  if (args.model_file != nullptr) {
    const std::vector<char> values = read_model(args.model_file);
    if (static_cast<int>(values.size()) != instance.nvars())
      fail(std::string(args.model_file) + ": " + std::to_string(values.size()) + " values for " +
           std::to_string(instance.nvars()) + " variables");
    RandomGenerator random(args.seed);
    for (int k = 1; k <= args.samples; k++) {
      auto lsu = instance.linear_search();
      vec<lbool> model;
      for (char v : values) model.push(v ? Kestrel::l_True : Kestrel::l_False);
      const uint64_t cost = lsu->computeCostModel(model);
      if (cost == 0) {
        std::printf("skipped improvements: the model costs 0\n");
        break;
      }
      lsu->setUpperBound(cost);
      vec<Lit> assumptions;
      for (int v = 0; v < instance.nvars(); v++)
        if ((random.next() & 1) == 0) assumptions.push(Kestrel::mkLit(v, !values[v]));
      writer.write_search_call(*lsu, "improve" + std::to_string(k), assumptions,
                               "the improvement call once the best cost is " + std::to_string(instance.reported(cost)) +
                                   ", half of that model's values assumed");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    write_calls(parse_arguments(argc, argv));
  } catch (const Failure& f) {
    std::fprintf(stderr, "sat_side_calls: %s\n", f.why.c_str());
    return kExitBadInput;
  }
  return 0;
}
