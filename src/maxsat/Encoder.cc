// The encoding facade: dispatch by the settings, with copies of the inputs.
#include "Encoder.h"

#include <cassert>

namespace pelorus {

namespace {
// Texts for failEncoding: the first three report a setting that matches no encoding, the last two
// an operation that is only offered with the Totalizer (cardinality) or with SWC (PB).
const char* const kInvalidAMO = "Error: Invalid at-most-one encoding.";
const char* const kInvalidCardinality = "Error: Invalid cardinality encoding.";
const char* const kInvalidPB = "Error: Invalid PB encoding.";
const char* const kCardinalityNotIncremental = "Error: Cardinality encoding does not support incrementality.";
const char* const kPBNotIncremental = "Error: PB encoding does not support incrementality.";
}  // namespace

// All four arguments are plain ints, so a swapped pair still compiles: `amo` comes before `pb`
// here, although the fields are declared the other way round. Of the encodings, only the Totalizer
// is given the incremental strategy.
Encoder::Encoder(int incremental, int cardinality, int amo, int pb)
    : incremental_strategy(incremental),
      cardinality_encoding(cardinality),
      pb_encoding(pb),
      amo_encoding(amo),
      totalizer(incremental) {}

// The strategy is kept twice, here and inside the Totalizer. Changing it through this method keeps
// both in step; assigning the public field alone would leave the Totalizer on the old one.
void Encoder::setIncremental(int incremental) {
  incremental_strategy = incremental;
  totalizer.setIncremental(incremental);
}

void Encoder::encodeAMO(Solver* S, const vec<Lit>& lits) {
  vec<Lit> copy;
  lits.copyTo(copy);
  // failEncoding throws, so the ladder is reached only under its own setting and S gets no clauses
  // otherwise.
  if (amo_encoding != _AMO_LADDER_) failEncoding(kInvalidAMO);
  ladder.encode(S, copy);
}

void Encoder::encodeCardinality(Solver* S, const vec<Lit>& lits, int64_t rhs) {
  vec<Lit> copy;
  lits.copyTo(copy);
  switch (cardinality_encoding) {
    case _CARD_TOTALIZER_:
      // The Totalizer works in two steps: build sets up the counting over the literals, update
      // then applies the bound. The second step is skipped when build left no encoding to tighten.
      // `l` and `a` only fill update's parameter list, and their contents end with this block.
      totalizer.build(S, copy, rhs);
      if (totalizer.hasCreatedEncoding()) {
        vec<Lit> l, a;
        totalizer.update(S, rhs, l, a);
      }
      break;
    case _CARD_MTOTALIZER_:
      mtotalizer.encode(S, copy, rhs);
      break;
    case _CARD_CNETWORKS_:
      cnetworks.encode(S, copy, rhs);
      break;
    default:
      failEncoding(kInvalidCardinality);
  }
}

// Goes to the object that the current setting selects, so the setting must be the same as when
// encodeCardinality ran. After a setCardEncoding in between, the call would reach an object that
// never saw those literals.
void Encoder::updateCardinality(Solver* S, int64_t rhs) {
  switch (cardinality_encoding) {
    case _CARD_TOTALIZER_: {
      vec<Lit> l, a;
      totalizer.update(S, rhs, l, a);
      break;
    }
    case _CARD_MTOTALIZER_:
      mtotalizer.update(S, rhs);
      break;
    case _CARD_CNETWORKS_:
      cnetworks.update(S, rhs);
      break;
    default:
      failEncoding(kInvalidCardinality);
  }
}

// The two vectors run in parallel: coeffs[i] belongs to lits[i]. With coefficients 3 and 2 and rhs
// 4, either literal may be true alone, but not both, since 5 > 4.
void Encoder::encodePB(Solver* S, const vec<Lit>& lits, const vec<uint64_t>& coeffs, uint64_t rhs) {
  vec<Lit> litsCopy;
  vec<uint64_t> coeffsCopy;
  lits.copyTo(litsCopy);
  coeffs.copyTo(coeffsCopy);
  switch (pb_encoding) {
    case _PB_SWC_:
      swc.encode(S, litsCopy, coeffsCopy, rhs);
      break;
    case _PB_GTE_:
      gte.encode(S, litsCopy, coeffsCopy, rhs);
      break;
    default:
      failEncoding(kInvalidPB);
  }
}

// As with updateCardinality, pb_encoding must not have changed since encodePB.
void Encoder::updatePB(Solver* S, uint64_t rhs) {
  switch (pb_encoding) {
    case _PB_SWC_:
      swc.update(S, rhs);
      break;
    case _PB_GTE_:
      gte.update(S, rhs);
      break;
    default:
      failEncoding(kInvalidPB);
  }
}

// An unknown setting answers false here instead of throwing, unlike the encode and update methods.
bool Encoder::hasCardEncoding() {
  switch (cardinality_encoding) {
    case _CARD_TOTALIZER_:
      return totalizer.hasCreatedEncoding();
    case _CARD_MTOTALIZER_:
      return mtotalizer.hasCreatedEncoding();
    case _CARD_CNETWORKS_:
      return cnetworks.hasCreatedEncoding();
    default:
      return false;
  }
}

bool Encoder::hasPBEncoding() {
  switch (pb_encoding) {
    case _PB_SWC_:
      return swc.hasCreatedEncoding();
    case _PB_GTE_:
      return gte.hasCreatedEncoding();
    default:
      return false;
  }
}

// Runs only the first Totalizer step; the bound is applied later through incUpdateCardinality,
// which also delivers the assumptions.
void Encoder::buildCardinality(Solver* S, const vec<Lit>& lits, int64_t rhs) {
  assert(incremental_strategy != _INCREMENTAL_NONE_);
  vec<Lit> copy;
  lits.copyTo(copy);
  if (cardinality_encoding != _CARD_TOTALIZER_) failEncoding(kCardinalityNotIncremental);
  totalizer.build(S, copy, rhs);
}

void Encoder::incUpdateCardinality(Solver* S, const vec<Lit>& join, const vec<Lit>& lits, int64_t rhs,
                                   vec<Lit>& assumptions) {
  assert(incremental_strategy == _INCREMENTAL_ITERATIVE_ || incremental_strategy == _INCREMENTAL_WEAKENING_);
  vec<Lit> joinCopy, litsCopy;
  join.copyTo(joinCopy);
  lits.copyTo(litsCopy);
  if (cardinality_encoding != _CARD_TOTALIZER_) failEncoding(kCardinalityNotIncremental);
  // Joining comes before the update, so that the bound is set on a Totalizer that already counts
  // the new literals. An empty `join` skips this step, whereas `lits` must hold at least one
  // literal.
  if (joinCopy.size() > 0) totalizer.join(S, joinCopy, rhs);
  assert(lits.size() > 0);
  totalizer.update(S, rhs, litsCopy, assumptions);
}

// Extends the Totalizer without updating its bound. The literals are passed on directly, without
// the copy made in the other methods.
void Encoder::joinEncoding(Solver* S, const vec<Lit>& lits, int64_t rhs) {
  if (cardinality_encoding != _CARD_TOTALIZER_) failEncoding(kCardinalityNotIncremental);
  totalizer.join(S, lits, rhs);
}

// Both encoders must be set to the Totalizer, because the other one's Totalizer object is handed
// over directly.
void Encoder::addCardinality(Solver* S, Encoder& enc, int64_t rhs) {
  if (cardinality_encoding != _CARD_TOTALIZER_ || enc.cardinality_encoding != _CARD_TOTALIZER_)
    failEncoding(kCardinalityNotIncremental);
  totalizer.add(S, enc.totalizer, rhs);
}

void Encoder::incEncodePB(Solver* S, const vec<Lit>& lits, const vec<uint64_t>& coeffs, uint64_t rhs,
                          vec<Lit>& assumptions, int size) {
  assert(incremental_strategy == _INCREMENTAL_ITERATIVE_);
  vec<Lit> litsCopy;
  vec<uint64_t> coeffsCopy;
  lits.copyTo(litsCopy);
  coeffs.copyTo(coeffsCopy);
  if (pb_encoding != _PB_SWC_) failEncoding(kPBNotIncremental);
  swc.encode(S, litsCopy, coeffsCopy, rhs, assumptions, size);
}

void Encoder::incUpdatePB(Solver* S, const vec<Lit>& lits, const vec<uint64_t>& coeffs, uint64_t rhs,
                          vec<Lit>& assumptions) {
  assert(incremental_strategy == _INCREMENTAL_ITERATIVE_);
  vec<Lit> litsCopy;
  vec<uint64_t> coeffsCopy;
  lits.copyTo(litsCopy);
  coeffs.copyTo(coeffsCopy);
  if (pb_encoding != _PB_SWC_) failEncoding(kPBNotIncremental);
  // The existing encoding gets its new bound first, then the new terms join it. Both calls receive
  // the same assumptions vector, so the caller must use it only after the second.
  swc.update(S, rhs, assumptions);
  swc.join(S, litsCopy, coeffsCopy, assumptions);
}

// Takes neither a bound nor literals: the assumptions come from the state that earlier incEncodePB
// and incUpdatePB calls left in `swc`.
void Encoder::incUpdatePBAssumptions(Solver* S, vec<Lit>& assumptions) {
  (void)S;
  assert(incremental_strategy == _INCREMENTAL_ITERATIVE_);
  if (pb_encoding != _PB_SWC_) failEncoding(kPBNotIncremental);
  swc.updateAssumptions(assumptions);
}

// The reference leads to the Totalizer's own data, so it must not outlive this Encoder.
vec<Lit>& Encoder::lits() {
  assert(cardinality_encoding == _CARD_TOTALIZER_ && incremental_strategy == _INCREMENTAL_ITERATIVE_);
  return totalizer.lits();
}

vec<Lit>& Encoder::outputs() {
  assert(cardinality_encoding == _CARD_TOTALIZER_ && incremental_strategy == _INCREMENTAL_ITERATIVE_);
  return totalizer.outputs();
}

}  // namespace pelorus
