// RegionAllocator: one growable arena of fixed-size units addressed by
// 32-bit indices, so that references survive reallocation.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "mtl/XAlloc.h"

namespace Kestrel {

template <class T>
class RegionAllocator {
 public:
  T* memory;
  uint32_t sz;
  uint32_t cap;
  uint32_t wasted_;

  typedef uint32_t Ref;
  enum { Ref_Undef = UINT32_MAX };
  enum { Unit_Size = sizeof(T) };

  // The default start capacity, before the growth rule rounds it.
  static constexpr uint32_t defaultStartCap = 1024 * 1024;

  explicit RegionAllocator(uint32_t start_cap = defaultStartCap) : memory(nullptr), sz(0), cap(0), wasted_(0) {
    capacity(start_cap);
  }
  ~RegionAllocator() {
    if (memory != nullptr) std::free(memory);
  }
  RegionAllocator(const RegionAllocator&) = delete;
  RegionAllocator& operator=(const RegionAllocator&) = delete;

  uint32_t size() const { return sz; }
  uint32_t wasted() const { return wasted_; }

  Ref alloc(int size);
  void free(int size) { wasted_ += size; }

  T& operator[](Ref r) {
    assert(r < sz);
    return memory[r];
  }
  const T& operator[](Ref r) const {
    assert(r < sz);
    return memory[r];
  }
  T* lea(Ref r) {
    assert(r < sz);
    return &memory[r];
  }
  const T* lea(Ref r) const {
    assert(r < sz);
    return &memory[r];
  }
  Ref ael(const T* t) {
    assert((void*)t >= (void*)&memory[0] && (void*)t < (void*)&memory[sz - 1]);
    return (Ref)(t - &memory[0]);
  }

  void moveTo(RegionAllocator& to) {
    if (to.memory != nullptr) std::free(to.memory);
    to.memory = memory;
    to.sz = sz;
    to.cap = cap;
    to.wasted_ = wasted_;
    memory = nullptr;
    sz = cap = wasted_ = 0;
  }

  void capacity(uint32_t min_cap);
};

template <class T>
void RegionAllocator<T>::capacity(uint32_t min_cap) {
  if (cap >= min_cap) return;
  uint32_t next = cap;
  while (next < min_cap) {
    // Grow by about 13/8, keeping the capacity even. A step that wraps past
    // 2^32 - 1 words is out of memory (checked per step: after a wrap the
    // value may still exceed the capacity the growth started from).
    uint32_t delta = ((next >> 1) + (next >> 3) + 2) & ~1u;
    if (next + delta <= next) throw OutOfMemoryException();
    next += delta;
  }
  cap = next;
  assert(cap > 0);
  memory = static_cast<T*>(xrealloc(memory, sizeof(T) * static_cast<size_t>(cap)));
  if (memory == nullptr) throw OutOfMemoryException();
}

template <class T>
typename RegionAllocator<T>::Ref RegionAllocator<T>::alloc(int size) {
  assert(size > 0);
  capacity(sz + size);
  uint32_t prev_sz = sz;
  sz += size;
  if (sz < prev_sz) throw OutOfMemoryException();
  return prev_sz;
}

}  // namespace Kestrel
