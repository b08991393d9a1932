/*
 * Replaces global new and delete so that each allocation adds malloc's usable size to one shared
 * count and its release subtracts the same.
 */
#include "bench/counted_allocations.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace qb::bench {

Allocations& Counted() {
  static Allocations allocations;
  return allocations;
}

}  // namespace qb::bench

void* operator new(std::size_t size) {
  // malloc(0) may return null, which the next line would take for failure.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  qb::bench::Counted().Add(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  qb::bench::Counted().Remove(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
