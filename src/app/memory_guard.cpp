// The out-of-memory error line, the memory reserve and the last resort for
// uncaught allocation failures.
#include "memory_guard.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "mtl/XAlloc.h"  // Kestrel::OutOfMemoryException
#include "exit_status.h"

namespace {

constexpr std::size_t reserve_bytes = 4 << 20;

void* reserve = nullptr;

// Finds the type by rethrowing and catching. A null pointer, as when terminate is called without
// an active exception, counts as no memory failure.
bool is_memory_exception(std::exception_ptr e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const Kestrel::OutOfMemoryException&) {
    return true;
  } catch (...) {
    return false;
  }
}

[[noreturn]] void last_resort() {
  // Comes before the output so that stdio can allocate if it needs to.
  release_memory_reserve();
  if (!is_memory_exception(std::current_exception())) std::abort();
  std::fputs(out_of_memory_line, stdout);
  std::fputs(unknown_line, stdout);
  std::fflush(stdout);
  std::exit(status_unknown);
}

}  // namespace

void install_memory_guard() {
  if (reserve == nullptr) reserve = std::malloc(reserve_bytes);
  std::set_terminate(last_resort);
}

void release_memory_reserve() {
  std::free(reserve);
  // Cleared so that a second release frees null, which does nothing, instead of the same block
  // twice.
  reserve = nullptr;
}
