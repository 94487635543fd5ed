// Sort routines: selection sort for short ranges, Hoare quicksort otherwise.
#pragma once

#include "mtl/Vec.h"

namespace Kestrel {

template <class T>
struct LessThan_default {
  bool operator()(T x, T y) { return x < y; }
};

// Among equal elements the first one wins each selection step.
template <class T, class LessThan>
void selectionSort(T* array, int size, LessThan lt) {
  for (int i = 0; i < size - 1; i++) {
    int best_i = i;
    for (int j = i + 1; j < size; j++)
      if (lt(array[j], array[best_i])) best_i = j;
    T tmp = array[i];
    array[i] = array[best_i];
    array[best_i] = tmp;
  }
}

// Ranges of up to this many elements are sorted by selection.
constexpr int selectionSortLimit = 15;

template <class T, class LessThan>
void sort(T* array, int size, LessThan lt) {
  if (size <= selectionSortLimit) {
    selectionSort(array, size, lt);
    return;
  }
  T pivot = array[size / 2];
  int i = -1;
  int j = size;
  for (;;) {
    do i++;
    while (lt(array[i], pivot));
    do j--;
    while (lt(pivot, array[j]));
    if (i >= j) break;
    T tmp = array[i];
    array[i] = array[j];
    array[j] = tmp;
  }
  sort(array, i, lt);
  sort(&array[i], size - i, lt);
}

template <class T>
static inline void sort(T* array, int size) {
  sort(array, size, LessThan_default<T>());
}

template <class T, class LessThan>
void sort(vec<T>& v, LessThan lt) {
  sort(static_cast<T*>(v), v.size(), lt);
}

template <class T>
void sort(vec<T>& v) {
  sort(v, LessThan_default<T>());
}

}  // namespace Kestrel
