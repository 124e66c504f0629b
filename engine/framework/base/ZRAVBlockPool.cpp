/*
 * Hands out memory blocks from four size classes, each block preceded by a 16-byte header that
 * records its owning class and index, so Free can route a pointer back without being told its
 * size. Each class keeps its free indexes on a lock-free stack and grows under a mutex, one chunk
 * of 256 blocks at a time, up to 256 chunks. Sizes above the largest class, a class that cannot
 * grow, and sanitizer builds take the block from the heap with owner kHeap instead. The class
 * table is built once and never destroyed.
 */
#include "ZRAVBlockPool.h"

#include "ZRAVLockFreeStack.h"

#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define MIXORA_BLOCK_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIXORA_BLOCK_POOL_OFF 1
#endif
#endif

namespace
{
// Address-sanitizer builds take every block from the heap, so that a use
// after free stays visible.
#if defined(MIXORA_BLOCK_POOL_OFF)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// Every block starts with this header, 16 bytes before what the caller
// gets: the class that owns it (or kHeap) and the block's index there.
struct BlockHeader
{
    uint32_t index;
    uint32_t owner;
    uint64_t unused;
};
static_assert(sizeof(BlockHeader) == 16, "payloads stay 16-byte aligned");

constexpr uint32_t kHeap = 0xFFFFFFFFu;
constexpr uint32_t kBlocksPerChunk = 256;
constexpr uint32_t kMaxChunks = 256;
constexpr size_t kClassSizes[] = {64, 128, 256, ZRAVBlockPool::kLargestClass};
constexpr uint32_t kClassCount = sizeof(kClassSizes) / sizeof(kClassSizes[0]);

class SizeClass
{
public:
    // The stride is header plus payload, so the 64-byte class steps 80 bytes. The stack gets 256 ×
    // 256 = 65536, the number of indexes a class can ever hand out.
    explicit SizeClass(size_t payload) : m_stride(sizeof(BlockHeader) + payload), m_free(kBlocksPerChunk * kMaxChunks)
    {
        for (auto& chunk : m_chunks)
            chunk.store(nullptr, std::memory_order_relaxed);
    }

    // Null when the class cannot grow any more.
    BlockHeader* Take(uint32_t owner)
    {
        uint32_t index = 0;
        if (m_free.Pop(index))
        {
            // The free count is a statistic only, updated relaxed, so it may briefly disagree with
            // the stack.
            m_freeCount.fetch_sub(1, std::memory_order_relaxed);
            return At(index);
        }
        return Grow(owner);
    }

    void Give(BlockHeader* header)
    {
        m_freeCount.fetch_add(1, std::memory_order_relaxed);
        m_free.Push(header->index);
    }

    int64_t FreeCount() const { return m_freeCount.load(std::memory_order_relaxed); }
    int64_t ChunkCount() const { return m_chunkCount.load(std::memory_order_relaxed); }

private:
    BlockHeader* At(uint32_t index) const
    {
        // Index 300 maps to chunk 1, slot 44, at offset 44 × stride. The acquire load pairs with
        // the release store in Grow, so the headers written there are visible.
        uint8_t* chunk = m_chunks[index / kBlocksPerChunk].load(std::memory_order_acquire);
        return reinterpret_cast<BlockHeader*>(chunk + static_cast<size_t>(index % kBlocksPerChunk) * m_stride);
    }

    BlockHeader* Grow(uint32_t owner)
    {
        std::lock_guard<std::mutex> hold(m_growMutex);
        // Another thread may have grown the class meanwhile.
        uint32_t index = 0;
        if (m_free.Pop(index))
        {
            m_freeCount.fetch_sub(1, std::memory_order_relaxed);
            return At(index);
        }
        const uint32_t chunkIndex = static_cast<uint32_t>(m_chunkCount.load(std::memory_order_relaxed));
        if (chunkIndex >= kMaxChunks)
            return nullptr;
        // One allocation holds all 256 blocks of the chunk, 20480 bytes for the 64-byte class. A
        // failure returns null, and Allocate then falls back to the heap.
        auto* chunk = static_cast<uint8_t*>(::operator new(m_stride* kBlocksPerChunk, std::nothrow));
        if (!chunk)
            return nullptr;
        const uint32_t first = chunkIndex * kBlocksPerChunk;
        for (uint32_t i = 0; i < kBlocksPerChunk; ++i)
        {
            auto* header = reinterpret_cast<BlockHeader*>(chunk + static_cast<size_t>(i) * m_stride);
            header->index = first + i;
            header->owner = owner;
            header->unused = 0;
        }
        // The chunk is published before its indexes are pushed, so any thread that pops one finds
        // the chunk through At.
        m_chunks[chunkIndex].store(chunk, std::memory_order_release);
        m_chunkCount.store(chunkIndex + 1, std::memory_order_relaxed);
        // Only indexes first+255 down to first+1 go on the stack, adding 255 to the free count;
        // slot 0 goes straight to the caller.
        for (uint32_t i = kBlocksPerChunk - 1; i > 0; --i)
        {
            m_freeCount.fetch_add(1, std::memory_order_relaxed);
            m_free.Push(first + i);
        }
        return reinterpret_cast<BlockHeader*>(chunk);
    }

    const size_t m_stride;
    ZRAVLockFreeStack m_free;
    std::atomic<uint8_t*> m_chunks[kMaxChunks];
    std::atomic<int64_t> m_chunkCount{0};
    std::atomic<int64_t> m_freeCount{0};
    std::mutex m_growMutex;
};

SizeClass* Classes()
{
    // Never destroyed: blocks may be freed by the last static destructors.
    static SizeClass* const classes = []
    {
        // The storage is raw and filled by placement new, so no destructor runs at exit.
        auto* made = static_cast<SizeClass*>(::operator new(sizeof(SizeClass) * kClassCount));
        for (uint32_t c = 0; c < kClassCount; ++c)
            new (&made[c]) SizeClass(kClassSizes[c]);
        return made;
    }();
    return classes;
}

// Picks the first class that fits: a size of 100 gives class 1 (128 bytes), and 0 gives class 0.
uint32_t ClassOf(size_t size)
{
    for (uint32_t c = 0; c < kClassCount; ++c)
        if (size <= kClassSizes[c])
            return c;
    return kHeap;
}
} // namespace

void* ZRAVBlockPool::Allocate(size_t size)
{
    const uint32_t c = ClassOf(size);
    BlockHeader* header = (c == kHeap || !kPooled) ? nullptr : Classes()[c].Take(c);
    if (!header)
    {
        // Heap blocks carry the same header, so Free handles both kinds alike.
        header = static_cast<BlockHeader*>(::operator new(sizeof(BlockHeader) + size));
        header->index = 0;
        header->owner = kHeap;
    }
    return header + 1;
}

void ZRAVBlockPool::Free(void* block) noexcept
{
    if (!block)
        return;
    // Valid only for pointers returned by Allocate, whose header sits 16 bytes earlier.
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->owner == kHeap)
        ::operator delete(header);
    else
        Classes()[header->owner].Give(header);
}

int64_t ZRAVBlockPool::GetFreeBlocks(size_t size)
{
    const uint32_t c = ClassOf(size);
    return c == kHeap ? 0 : Classes()[c].FreeCount();
}

int64_t ZRAVBlockPool::GetChunks(size_t size)
{
    const uint32_t c = ClassOf(size);
    return c == kHeap ? 0 : Classes()[c].ChunkCount();
}
