// Size figures of the modulo totalizer and the sequential weight counter
// (with the totalizer and the generalized totalizer for comparison where
// feasible): for each input count and bound, the variables and clauses an
// encode gives the solver, the memory it keeps (solver plus encoding
// state), the peak of memory allocated and released again during the call,
// and the time it takes. Usage: encoding_sizes [max_inputs]
//
// Memory is measured by replacing malloc, calloc, realloc and free in this
// program: every live block is counted by its usable size, a realloc moves
// the count in one step (no double counting of a moved block).
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Encoder.h"
#include "core/Solver.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

int64_t liveBytes = 0;
int64_t peakBytes = 0;

inline void grew(void* p) {
  if (p == nullptr) return;
  liveBytes += static_cast<int64_t>(malloc_usable_size(p));
  if (liveBytes > peakBytes) peakBytes = liveBytes;
}

inline void shrank(void* p) {
  if (p != nullptr) liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  grew(p);
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  grew(p);
  return p;
}
void* realloc(void* old, size_t size) {
  const int64_t before = old == nullptr ? 0 : static_cast<int64_t>(malloc_usable_size(old));
  void* p = __libc_realloc(old, size);
  if (p == nullptr && size != 0) return p;  // the old block is still there
  liveBytes -= before;
  grew(p);
  return p;
}
void free(void* p) {
  shrank(p);
  __libc_free(p);
}
}

namespace {

using Kestrel::Lit;
using Kestrel::vec;

class CountingSolver : public Kestrel::Solver {
 public:
  bool addClause_(vec<Lit>& ps) override {
    clausesAdded++;
    return Kestrel::Solver::addClause_(ps);
  }
  int64_t clausesAdded = 0;
};

enum Kind { kMTotalizer, kTotalizer, kSWCUnit, kSWCMixed, kGTEMixed };
const char* const kKindNames[] = {"MTotalizer", "Totalizer", "SWC unit", "SWC mixed 1..10", "GTE mixed 1..10"};

// Encodings whose size grows with n * k are left out beyond this.
constexpr int64_t kMaxProduct = 10000000;

struct Row {
  int64_t vars, clauses, kept, temporary;
  double seconds;
};

Row measure(Kind kind, int n, int64_t k) {
  CountingSolver S;
  vec<Lit> lits;
  vec<uint64_t> coeffs;
  std::mt19937 rng(12345);
  for (int i = 0; i < n; i++) {
    lits.push(Kestrel::mkLit(S.newVar(), false));
    coeffs.push(kind == kSWCMixed || kind == kGTEMixed ? 1 + rng() % 10 : 1);
  }
  pelorus::Encoder enc(pelorus::_INCREMENTAL_NONE_,
                       kind == kTotalizer ? pelorus::_CARD_TOTALIZER_ : pelorus::_CARD_MTOTALIZER_,
                       pelorus::_AMO_LADDER_, kind == kGTEMixed ? pelorus::_PB_GTE_ : pelorus::_PB_SWC_);
  const int64_t vars0 = S.nVars();
  const int64_t live0 = liveBytes;
  peakBytes = liveBytes;
  const auto t0 = std::chrono::steady_clock::now();
  if (kind == kMTotalizer || kind == kTotalizer)
    enc.encodeCardinality(&S, lits, k);
  else
    enc.encodePB(&S, lits, coeffs, static_cast<uint64_t>(k));
  const auto t1 = std::chrono::steady_clock::now();
  Row r;
  r.vars = S.nVars() - vars0;
  r.clauses = S.clausesAdded;
  r.kept = liveBytes - live0;
  r.temporary = peakBytes - liveBytes;
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  return r;
}

bool feasible(Kind kind, int64_t n, int64_t k) {
  if (k >= n) return false;
  switch (kind) {
    case kSWCUnit:
    case kSWCMixed:
    case kGTEMixed:
      return n * k <= kMaxProduct;
    case kTotalizer:
      return n * k <= kMaxProduct / 10;
    default:
      return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t maxInputs = argc > 1 ? atoll(argv[1]) : 100000;
  printf("| encoding | inputs | bound | variables | clauses | kept MB | temporary peak KB | temporary / kept | seconds |\n");
  printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  fflush(stdout);
  for (Kind kind : {kMTotalizer, kSWCUnit, kSWCMixed, kTotalizer, kGTEMixed}) {
    for (int64_t n = 1000; n <= maxInputs; n *= 10) {
      for (int64_t k : {10, 100, 1000}) {
        if (!feasible(kind, n, k)) continue;
        const Row r = measure(kind, static_cast<int>(n), k);
        printf("| %s | %lld | %lld | %lld | %lld | %.1f | %.1f | %.4f | %.3f |\n", kKindNames[kind],
               static_cast<long long>(n), static_cast<long long>(k), static_cast<long long>(r.vars),
               static_cast<long long>(r.clauses), r.kept / 1048576.0, r.temporary / 1024.0,
               r.kept > 0 ? static_cast<double>(r.temporary) / static_cast<double>(r.kept) : 0.0, r.seconds);
        fflush(stdout);
      }
    }
  }
  return 0;
}
