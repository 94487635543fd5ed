// Allocation helpers of the solver's containers: the out-of-memory exception
// and a realloc wrapper that raises it.
#pragma once

#include <cerrno>
#include <cstdlib>

namespace Kestrel {

// Thrown by every container growth that cannot be satisfied.
class OutOfMemoryException {};

static inline void* xrealloc(void* ptr, size_t size) {
  void* mem = std::realloc(ptr, size);
  if (mem == nullptr && errno == ENOMEM) throw OutOfMemoryException();
  return mem;
}

}  // namespace Kestrel
