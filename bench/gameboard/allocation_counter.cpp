/*
 * Replaces the global allocation operators to count heap allocations and track the bytes still
 * held. Every replaced operator goes through Allocate or Release, which update two shared atomic
 * counters that the query functions read.
 */
#include "bench/gameboard/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialized, so allocations made by other static constructors before main are counted
// correctly.
std::atomic<size_t> g_allocations{0};
std::atomic<size_t> g_liveBytes{0};

void* Allocate(size_t size, size_t alignment) {
  // Plain operator new passes alignment 0 and takes the malloc branch. For larger alignments the
  // size is rounded up to a multiple, as aligned_alloc expects: 100 bytes at 64 become 128.
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size == 0 ? 1 : size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // Adds the block's usable size, which may exceed the request; Release subtracts the same
  // measure, so the unsized deletes balance too.
  g_liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  // The size must be read before the block is freed.
  g_liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Allocate(size, 0); }
void* operator new[](size_t size) { return Allocate(size, 0); }
void* operator new(size_t size, std::align_val_t a) { return Allocate(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return Allocate(size, static_cast<size_t>(a)); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }

namespace Korvel::TORVExamples::Gameboard::Bench {

// This total never falls on release, so measure a stretch of code by the difference between two
// readings.
size_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
size_t LiveHeapBytes() { return g_liveBytes.load(std::memory_order_relaxed); }

}  // namespace Korvel::TORVExamples::Gameboard::Bench
