// Binary heap of variables with position indices, ordered by a comparator
// (the decision order: the "minimum" is the most active variable).
#pragma once

#include <cassert>

#include "mtl/Vec.h"

namespace Kestrel {

template <class Comp>
class Heap {
 public:
  Comp lt;          // lt(x, y): x belongs closer to the top than y
  vec<int> heap;    // the elements, level by level
  vec<int> indices; // position of each element in `heap`, -1 when absent

 private:
  static inline int left(int i) { return i * 2 + 1; }
  static inline int right(int i) { return (i + 1) * 2; }
  static inline int parent(int i) { return (i - 1) >> 1; }

  void percolateUp(int i) {
    int x = heap[i];
    int p = parent(i);
    while (i != 0 && lt(x, heap[p])) {
      heap[i] = heap[p];
      indices[heap[p]] = i;
      i = p;
      p = parent(p);
    }
    heap[i] = x;
    indices[x] = i;
  }

  void percolateDown(int i) {
    int x = heap[i];
    while (left(i) < heap.size()) {
      int child = right(i) < heap.size() && lt(heap[right(i)], heap[left(i)]) ? right(i) : left(i);
      if (!lt(heap[child], x)) break;
      heap[i] = heap[child];
      indices[heap[i]] = i;
      i = child;
    }
    heap[i] = x;
    indices[x] = i;
  }

 public:
  explicit Heap(const Comp& c) : lt(c) {}

  int size() const { return heap.size(); }
  bool empty() const { return heap.size() == 0; }
  bool inHeap(int n) const { return n < indices.size() && indices[n] >= 0; }
  int operator[](int index) const {
    assert(index < heap.size());
    return heap[index];
  }

  void decrease(int n) {
    assert(inHeap(n));
    percolateUp(indices[n]);
  }
  void increase(int n) {
    assert(inHeap(n));
    percolateDown(indices[n]);
  }
  void update(int n) {
    if (!inHeap(n))
      insert(n);
    else {
      percolateUp(indices[n]);
      percolateDown(indices[n]);
    }
  }

  void insert(int n) {
    indices.growTo(n + 1, -1);
    assert(!inHeap(n));
    indices[n] = heap.size();
    heap.push(n);
    percolateUp(indices[n]);
  }

  int removeMin() {
    int x = heap[0];
    heap[0] = heap.last();
    indices[heap[0]] = 0;
    indices[x] = -1;
    heap.pop();
    if (heap.size() > 1) percolateDown(0);
    return x;
  }

  // Rebuilds the heap from `ns`, in that order, then heapifies bottom-up.
  void build(const vec<int>& ns) {
    for (int i = 0; i < heap.size(); i++) indices[heap[i]] = -1;
    heap.clear();
    for (int i = 0; i < ns.size(); i++) {
      indices.growTo(ns[i] + 1, -1);
      indices[ns[i]] = i;
      heap.push(ns[i]);
    }
    for (int i = heap.size() / 2 - 1; i >= 0; i--) percolateDown(i);
  }

  void clear(bool dealloc = false) {
    for (int i = 0; i < heap.size(); i++) indices[heap[i]] = -1;
    heap.clear(dealloc);
  }
};

}  // namespace Kestrel
