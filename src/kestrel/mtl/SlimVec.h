// SlimVec<T>: a growable array whose handle is a single pointer, for tables
// that hold one (mostly short or empty) array per literal, such as watch lists.
#pragma once

#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "mtl/XAlloc.h"

namespace Kestrel {

// The size and capacity live in front of the elements, in the same block, so
// a table of lists costs 8 bytes per entry and reading a list still takes one
// pointer: the size is read from the block the elements are read from. A list
// without a block points at one shared, never written, empty header. Elements
// must be plain values (they are moved by realloc and never destroyed).
template <class T>
class SlimVec {
  struct Header {
    int sz;
    int cap;
  };
  static_assert(sizeof(Header) % alignof(T) == 0, "elements follow the header without padding");
  static_assert(std::is_trivially_copyable<T>::value, "elements are moved by realloc");

  // Read-only memory: a write through it would fault at once.
  inline static const Header emptyHeader{0, 0};
  static Header* emptyBlock() { return const_cast<Header*>(&emptyHeader); }

  Header* block;

  void grow(int min_cap);

 public:
  SlimVec() : block(emptyBlock()) {}
  ~SlimVec() { clear(true); }
  SlimVec(const SlimVec&) = delete;
  SlimVec& operator=(const SlimVec&) = delete;

  int size() const { return block->sz; }
  int capacity() const { return block->cap; }
  T* begin() { return reinterpret_cast<T*>(block + 1); }
  const T* begin() const { return reinterpret_cast<const T*>(block + 1); }
  T* end() { return begin() + block->sz; }

  T& operator[](int i) { return begin()[i]; }
  const T& operator[](int i) const { return begin()[i]; }

  void push(const T& elem) {
    if (block->sz == block->cap) grow(block->sz + 1);
    new (&begin()[block->sz++]) T(elem);
  }
  void pop() {
    assert(block->sz > 0);
    block->sz--;
  }
  // Drops the last `nelems` elements (the empty header is never written).
  void shrink(int nelems) {
    assert(nelems <= block->sz);
    if (nelems > 0) block->sz -= nelems;
  }
  void clear(bool dealloc = false) {
    if (block->cap == 0) return;
    if (dealloc) {
      std::free(block);
      block = emptyBlock();
    } else {
      block->sz = 0;
    }
  }
};

// Capacities grow by about a quarter, and stay even so that the block (header
// plus elements) fills the allocator's 16-byte granules of 8-byte elements.
template <class T>
void SlimVec<T>::grow(int min_cap) {
  int cap = block->cap;
  if (cap >= min_cap) return;
  int64_t add = (static_cast<int64_t>(min_cap) - cap + 1) & ~static_cast<int64_t>(1);
  int64_t quarter = ((cap >> 2) + 2) & ~1;
  if (quarter > add) add = quarter;
  if (add > INT_MAX - cap) throw OutOfMemoryException();
  int newCap = cap + static_cast<int>(add);
  void* old = cap == 0 ? nullptr : block;
  auto* grown = static_cast<Header*>(xrealloc(old, sizeof(Header) + static_cast<size_t>(newCap) * sizeof(T)));
  if (grown == nullptr) throw OutOfMemoryException();
  if (cap == 0) grown->sz = 0;
  grown->cap = newCap;
  block = grown;
}

}  // namespace Kestrel
