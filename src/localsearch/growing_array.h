// An array of plain records that grows as it is filled (doubling) and is
// handed over, trimmed, to the owner of the engine's arrays (which frees
// them with std::free).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

template <class T>
class GrowingArray {
 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  ~GrowingArray() { std::free(data_); }
  void push(T value) {
    if (size_ == capacity_) grow();
    data_[size_++] = value;
  }
  T* data() { return data_; }
  std::size_t size() const { return size_; }
  void shrink_to(std::size_t size) { size_ = size; }
  T& operator[](std::size_t i) { return data_[i]; }
  // The array with room for `room` more entries (zeroed), trimmed to that,
  // for its new owner; this array is empty after.
  T* release(std::size_t room) {
    // Never of size 0, which realloc takes for a free.
    T* trimmed = static_cast<T*>(std::realloc(data_, std::max<std::size_t>(size_ + room, 1) * sizeof(T)));
    if (trimmed == nullptr) throw std::bad_alloc();
    std::memset(static_cast<void*>(trimmed + size_), 0, room * sizeof(T));
    data_ = nullptr;
    size_ = capacity_ = 0;
    return trimmed;
  }

 private:
  void grow() {
    const std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
    T* grown = static_cast<T*>(std::realloc(data_, capacity * sizeof(T)));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
