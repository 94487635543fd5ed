// Constants shared by the MaxSAT layer and the encodings: input formats,
// problem types, answer codes (also used as exit statuses), verbosity levels,
// and the encoding and incremental-strategy selectors.
#pragma once

namespace pelorus {

enum { _FORMAT_MAXSAT_ = 0, _FORMAT_PB_ = 1 };

enum { _UNWEIGHTED_ = 0, _WEIGHTED_ = 1 };

enum {
  _SATISFIABLE_ = 10,
  _UNSATISFIABLE_ = 20,
  _OPTIMUM_ = 30,
  _UNKNOWN_ = 40,
  _ERROR_ = 50
};

enum { _VERBOSITY_MINIMAL_ = 0, _VERBOSITY_SOME_ = 1 };

enum {
  _INCREMENTAL_NONE_ = 0,
  _INCREMENTAL_BLOCKING_ = 1,
  _INCREMENTAL_WEAKENING_ = 2,
  _INCREMENTAL_ITERATIVE_ = 3
};

enum { _CARD_CNETWORKS_ = 0, _CARD_TOTALIZER_ = 1, _CARD_MTOTALIZER_ = 2 };

enum { _AMO_LADDER_ = 0 };

enum { _PB_SWC_ = 0, _PB_GTE_ = 1 };

}  // namespace pelorus
