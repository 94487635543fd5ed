// vec<T>: the solver's growable array (realloc-backed, no implicit copies).
#pragma once

#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mtl/XAlloc.h"

namespace Kestrel {

// Elements are plain values or nested vecs; both may be moved by realloc.
template <class T>
class vec {
 public:
  // Slots below sz hold constructed elements; those from sz up to cap are raw memory. That is why
  // growth uses placement new and removal calls destructors by hand.
  T* data;
  int sz;
  int cap;

  vec() : data(nullptr), sz(0), cap(0) {}
  explicit vec(int size) : data(nullptr), sz(0), cap(0) { growTo(size); }
  vec(int size, const T& pad) : data(nullptr), sz(0), cap(0) { growTo(size, pad); }
  ~vec() { clear(true); }

  vec(const vec&) = delete;
  vec& operator=(const vec&) = delete;

  // Lets a vec be passed where a plain array is expected, as sort does. The pointer is valid only
  // until the next growth.
  operator T*() { return data; }

  int size() const { return sz; }
  void shrink(int nelems) {
    assert(nelems <= sz);
    for (int i = 0; i < nelems; i++) data[--sz].~T();
  }
  void shrink_(int nelems) { shrink(nelems); }
  int capacity() const { return cap; }
  void capacity(int min_cap);
  void growTo(int size);
  void growTo(int size, const T& pad);
  void clear(bool dealloc = false);

  void push() {
    if (sz == cap) capacity(sz + 1);
    new (&data[sz]) T();
    sz++;
  }
  // The element must not lie in this same vec, because growing can move the buffer before the copy
  // is made.
  void push(const T& elem) {
    if (sz == cap) capacity(sz + 1);
    new (&data[sz++]) T(elem);
  }
  // For callers that have already reserved room with capacity; it never grows the buffer.
  void push_(const T& elem) {
    assert(sz < cap);
    new (&data[sz++]) T(elem);
  }
  void pop() {
    assert(sz > 0);
    sz--;
    data[sz].~T();
  }
  // Removes the first element equal to `elem` by overwriting it with the last.
  void remove(const T& elem) {
    // Does nothing when no element matches. The order is not kept: removing 7 from 4 7 9 5 leaves
    // 4 5 9.
    int j = 0;
    for (; j < sz && !(data[j] == elem); j++) {
    }
    if (j < sz) {
      data[j] = data[sz - 1];
      pop();
    }
  }

  const T& last() const { return data[sz - 1]; }
  T& last() { return data[sz - 1]; }

  const T& operator[](int index) const { return data[index]; }
  T& operator[](int index) { return data[index]; }

  // Assigns element by element and reuses the buffer of `copy`. Nested vecs cannot be copied this
  // way, since their assignment is deleted.
  void copyTo(vec<T>& copy) const {
    copy.clear();
    copy.growTo(sz);
    for (int i = 0; i < sz; i++) copy[i] = data[i];
  }
  // Hands over the buffer without touching the elements; this vec is left empty and can be used
  // again.
  void moveTo(vec<T>& dest) {
    dest.clear(true);
    dest.data = data;
    dest.sz = sz;
    dest.cap = cap;
    data = nullptr;
    sz = 0;
    cap = 0;
  }
  // Byte copy of the whole buffer; only for plain element types.
  void memCopyTo(vec<T>& copy) const {
    copy.capacity(cap);
    copy.sz = sz;
    if (cap > 0) std::memcpy(static_cast<void*>(copy.data), static_cast<const void*>(data), sizeof(T) * cap);
  }
};

template <class T>
void vec<T>::capacity(int min_cap) {
  if (cap >= min_cap) return;
  // In 64 bits: the missing count plus one must not overflow near INT_MAX.
  int64_t add = (static_cast<int64_t>(min_cap) - cap + 1) & ~static_cast<int64_t>(1);
  // Grows by about half, always by an even count, so repeated pushes stay cheap: capacities run 0,
  // 2, 4, 8, 14, 22.
  int64_t half = ((cap >> 1) + 2) & ~1;
  if (half > add) add = half;
  if (add > INT_MAX - cap) throw OutOfMemoryException();
  cap += static_cast<int>(add);
  data = static_cast<T*>(xrealloc(static_cast<void*>(data), static_cast<size_t>(cap) * sizeof(T)));
  if (data == nullptr) throw OutOfMemoryException();
}

// Only ever lengthens: a smaller size changes nothing, and existing elements keep their values.
template <class T>
void vec<T>::growTo(int size, const T& pad) {
  if (sz >= size) return;
  capacity(size);
  for (int i = sz; i < size; i++) new (&data[i]) T(pad);
  sz = size;
}

template <class T>
void vec<T>::growTo(int size) {
  if (sz >= size) return;
  capacity(size);
  // T() also zeroes plain numbers and pointers, so new slots never hold leftover memory.
  for (int i = sz; i < size; i++) new (&data[i]) T();
  sz = size;
}

// Without dealloc the buffer is kept for refilling; the destructor passes true to free it.
template <class T>
void vec<T>::clear(bool dealloc) {
  if (data != nullptr) {
    for (int i = 0; i < sz; i++) data[i].~T();
    sz = 0;
    if (dealloc) {
      std::free(data);
      data = nullptr;
      cap = 0;
    }
  }
}

}  // namespace Kestrel
