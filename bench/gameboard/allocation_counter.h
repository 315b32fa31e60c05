// Heap accounting for the benchmark program that links allocation_counter.cpp, which replaces
// the global operator new and delete: the number of allocations so far and the bytes live now
// (usable sizes as the C allocator reports them, without its per-block header).
#pragma once

#include <cstddef>

namespace Korvel::TORVExamples::Gameboard::Bench {

size_t AllocationCount();
size_t LiveHeapBytes();

}  // namespace Korvel::TORVExamples::Gameboard::Bench
