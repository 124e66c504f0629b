#pragma once

// Fixed-size memory blocks for the small objects that the audio path makes
// with every buffer (the shared-ownership records of media buffers, their
// formats and memory objects). A freed block goes back on a lock-free stack
// of its size class and is handed out again, so a running pipeline takes
// nothing from the heap; a class grows by one chunk of blocks from the heap
// only when all of its blocks are in use (the first buffers after start).
// Requests larger than the largest class go to the heap.
//
// Any thread may allocate and free, also a block another thread allocated.
// The pools live for the whole process. Address-sanitizer builds take
// every block from the heap.

#include <cstddef>
#include <cstdint>
#include <new>

class ZRAVBlockPool
{
public:
    // Payload sizes of the classes; alignment 16.
    static constexpr size_t kLargestClass = 512;

    static void* Allocate(size_t size);
    static void Free(void* block) noexcept;

    // Blocks of the class serving size that are now free; for tests.
    static int64_t GetFreeBlocks(size_t size);
    // Chunks taken from the heap so far by the class serving size.
    static int64_t GetChunks(size_t size);
};

// An allocator over the block pool, for allocate_shared and the
// shared-ownership records of shared pointers.
template <class T>
struct ZRAVPoolAllocator
{
    using value_type = T;
    static_assert(alignof(T) <= 16, "the pool aligns to 16 bytes");

    ZRAVPoolAllocator() noexcept = default;
    template <class U>
    ZRAVPoolAllocator(const ZRAVPoolAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count) { return static_cast<T*>(ZRAVBlockPool::Allocate(count * sizeof(T))); }
    void deallocate(T* block, size_t) noexcept { ZRAVBlockPool::Free(block); }

    template <class U>
    bool operator==(const ZRAVPoolAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const ZRAVPoolAllocator<U>&) const noexcept
    {
        return false;
    }
};
