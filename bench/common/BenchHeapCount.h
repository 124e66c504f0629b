#pragma once

// The heap allocations of the whole program since it started, counted by
// its replacements of the allocation operators (BenchHeapCount.cpp): a
// program that calls this gets them linked in.

#include <cstdint>

namespace mixora::bench
{
int64_t HeapAllocations();
} // namespace mixora::bench
