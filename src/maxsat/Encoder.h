// The encoding facade: owns one object of each encoding, chooses among them
// by four settings, copies its inputs, and throws EncodingError on an
// invalid setting or an operation the chosen encoding lacks.
#pragma once

#include <cstdint>

#include "MaxTypes.h"
#include "encodings/Enc_CNetworks.h"
#include "encodings/Enc_GTE.h"
#include "encodings/Enc_Ladder.h"
#include "encodings/Enc_MTotalizer.h"
#include "encodings/Enc_SWC.h"
#include "encodings/Enc_Totalizer.h"
#include "encodings/Encodings.h"

namespace pelorus {

class Encoder {
 public:
  explicit Encoder(int incremental = _INCREMENTAL_NONE_, int cardinality = _CARD_MTOTALIZER_,
                   int amo = _AMO_LADDER_, int pb = _PB_SWC_);

  // At most one of `lits` is true.
  void encodeAMO(Solver* S, const vec<Lit>& lits);

  // At most `rhs` of `lits` are true; then tighten to a smaller `rhs`.
  void encodeCardinality(Solver* S, const vec<Lit>& lits, int64_t rhs);
  void updateCardinality(Solver* S, int64_t rhs);

  // sum(coeffs[i] * lits[i]) <= rhs; then tighten to a smaller `rhs`.
  void encodePB(Solver* S, const vec<Lit>& lits, const vec<uint64_t>& coeffs, uint64_t rhs);
  void updatePB(Solver* S, uint64_t rhs);

  // Whether the selected encoding holds an encoding that update can tighten.
  bool hasCardEncoding();
  bool hasPBEncoding();

  // Incremental operations (Totalizer for cardinality, SWC for PB).
  void buildCardinality(Solver* S, const vec<Lit>& lits, int64_t rhs);
  void incUpdateCardinality(Solver* S, const vec<Lit>& join, const vec<Lit>& lits, int64_t rhs,
                            vec<Lit>& assumptions);
  void joinEncoding(Solver* S, const vec<Lit>& lits, int64_t rhs);
  void addCardinality(Solver* S, Encoder& enc, int64_t rhs);
  void incEncodePB(Solver* S, const vec<Lit>& lits, const vec<uint64_t>& coeffs, uint64_t rhs,
                   vec<Lit>& assumptions, int size);
  void incUpdatePB(Solver* S, const vec<Lit>& lits, const vec<uint64_t>& coeffs, uint64_t rhs,
                   vec<Lit>& assumptions);
  void incUpdatePBAssumptions(Solver* S, vec<Lit>& assumptions);

  // Inputs and root outputs of the iterative Totalizer.
  vec<Lit>& lits();
  vec<Lit>& outputs();

  int getCardEncoding() const { return cardinality_encoding; }
  int getPBEncoding() const { return pb_encoding; }
  int getAMOEncoding() const { return amo_encoding; }
  void setCardEncoding(int enc) { cardinality_encoding = enc; }
  void setPBEncoding(int enc) { pb_encoding = enc; }
  void setAMOEncoding(int enc) { amo_encoding = enc; }
  void setModulo(int m) { mtotalizer.setModulo(m); }
  int getModulo() const { return mtotalizer.getModulo(); }
  void setIncremental(int incremental);

  int incremental_strategy;
  int cardinality_encoding;
  int pb_encoding;
  int amo_encoding;

  Ladder ladder;
  CNetworks cnetworks;
  MTotalizer mtotalizer;
  Totalizer totalizer;
  SWC swc;
  GTE gte;
};

}  // namespace pelorus
