#pragma once

// Bytes in use on the heap as the C library counts them (mallinfo2: bytes
// in use in every arena plus those in mapped blocks), for the benchmarks of
// heap growth. Under AddressSanitizer the heap is not the C library's and
// nothing is counted.

#include <malloc.h>

namespace mixora::bench
{

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapIsMeasured = false;
#else
constexpr bool kHeapIsMeasured = true;
#endif

// 0 where the allocator is not the C library's.
inline long long HeapInUse()
{
    if (!kHeapIsMeasured)
        return 0;
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

} // namespace mixora::bench
