// bqueue: a fixed-size ring buffer with a running sum, used for the moving
// averages of learnt-clause LBDs and trail sizes.
#pragma once

#include <cassert>
#include <cstdint>

#include "mtl/Vec.h"

namespace Kestrel {

// Keeps the last maxsize values and their running sum, so getavg() costs one division whatever the
// window size. `first` is the place of the next write and `last` that of the oldest value.
// initSize() or growTo() must come before the first push(), and isvalid() tells when the window is
// full.
template <class T>
class bqueue {
  vec<T> elems;
  int first;
  int last;
  uint64_t sumofqueue;
  int maxsize;
  int queuesize;  // number of stored elements
  bool expComputed;
  double exp, value;

 public:
  bqueue() : first(0), last(0), sumofqueue(0), maxsize(0), queuesize(0), expComputed(false), exp(0), value(0) {}

  void initSize(int size) {
    growTo(size);
    exp = 2.0 / (size + 1);
  }

  void push(T x) {
    expComputed = false;
    if (queuesize == maxsize) {
      assert(last == first);
      // In a full ring the oldest value sits in the very place about to be written, so it has to
      // leave the sum first.
      sumofqueue -= elems[last];
      if ((++last) == maxsize) last = 0;
    } else
      queuesize++;
    sumofqueue += x;
    elems[first] = x;
    if ((++first) == maxsize) {
      first = 0;
      last = 0;
    }
  }

  T peek() {
    assert(queuesize > 0);
    return elems[last];
  }
  void pop() {
    sumofqueue -= elems[last];
    queuesize--;
    if ((++last) == maxsize) last = 0;
  }

  uint64_t getsum() const { return sumofqueue; }
  // Rounds down: a sum of 7 over 2 values gives 3. The queue must not be empty, as that would
  // divide by zero.
  unsigned int getavg() const { return static_cast<unsigned int>(sumofqueue / static_cast<uint64_t>(queuesize)); }
  int maxSize() const { return maxsize; }
  double getavgDouble() const {
    double tmp = 0;
    for (int i = 0; i < elems.size(); i++) tmp += elems[i];
    return tmp / elems.size();
  }
  int isvalid() const { return queuesize == maxsize; }

  void growTo(int size) {
    elems.growTo(size);
    first = 0;
    maxsize = size;
    queuesize = 0;
    last = 0;
    for (int i = 0; i < size; i++) elems[i] = 0;
  }

  void fastclear() {
    first = 0;
    last = 0;
    queuesize = 0;
    sumofqueue = 0;
  }

  int size() const { return queuesize; }

  void clear(bool dealloc = false) {
    elems.clear(dealloc);
    first = 0;
    maxsize = 0;
    queuesize = 0;
    sumofqueue = 0;
  }
};

}  // namespace Kestrel
