#pragma once

// Memory for the small objects that travel with every transfer (sideband
// list items, time-stamp tags): freed blocks go back to a process-wide pool
// by size and are handed out again, so a chain that runs steadily takes
// nothing from the heap once warmed up. Any thread may allocate and free,
// also a block another thread allocated. Address-sanitizer builds go
// straight to the heap, so use-after-free stays visible.

#include <cstddef>

class CSocketObjectCache
{
public:
    static void* Allocate(size_t size);
    static void Free(void* block, size_t size) noexcept;
};

// Adds the cache to a class (and its descendants).
#define MIXORA_SOCKET_OBJECT_CACHE                                                                                     \
    static void* operator new(size_t size)                                                                             \
    {                                                                                                                  \
        return CSocketObjectCache::Allocate(size);                                                                     \
    }                                                                                                                  \
    static void operator delete(void* block, size_t size) noexcept                                                     \
    {                                                                                                                  \
        CSocketObjectCache::Free(block, size);                                                                         \
    }
