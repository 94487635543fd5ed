// Small algorithms on vecs: order-keeping removal and membership.
#pragma once

#include <cassert>

#include "mtl/Vec.h"

namespace Kestrel {

// Removes the first element equal to `t` (which must be present), keeping the order.
template <class V, class T>
static inline void remove(V& ts, const T& t) {
  int j = 0;
  for (; j < ts.size() && !(ts[j] == t); j++) {
  }
  assert(j < ts.size());
  for (; j < ts.size() - 1; j++) ts[j] = ts[j + 1];
  ts.pop();
}

template <class V, class T>
static inline bool find(V& ts, const T& t) {
  int j = 0;
  for (; j < ts.size() && !(ts[j] == t); j++) {
  }
  return j < ts.size();
}

}  // namespace Kestrel
