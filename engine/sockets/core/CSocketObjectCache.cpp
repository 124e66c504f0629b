#include "CSocketObjectCache.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MIXORA_SOCKET_CACHE_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIXORA_SOCKET_CACHE_OFF 1
#endif
#endif

namespace
{
#if !defined(MIXORA_SOCKET_CACHE_OFF)
constexpr size_t kGranule = 16;
constexpr size_t kClasses = 16; // blocks of up to 256 bytes
constexpr int kBlocksPerClass = 64;

struct FreeBlock
{
    FreeBlock* next;
};

// Set when the thread's cache is gone (at thread exit); blocks freed by
// later destructors go straight back to the heap.
thread_local bool t_cacheGone = false;

struct ThreadCache
{
    FreeBlock* heads[kClasses] = {};
    int counts[kClasses] = {};

    ~ThreadCache()
    {
        t_cacheGone = true;
        for (size_t c = 0; c < kClasses; ++c)
        {
            while (FreeBlock* block = heads[c])
            {
                heads[c] = block->next;
                ::operator delete(block);
            }
        }
    }
};

thread_local ThreadCache t_cache;

size_t ClassOf(size_t size)
{
    return (size + kGranule - 1) / kGranule - 1;
}
#endif
} // namespace

void* CSocketObjectCache::Allocate(size_t size)
{
#if defined(MIXORA_SOCKET_CACHE_OFF)
    return ::operator new(size);
#else
    const size_t c = ClassOf(size);
    if (size > 0 && c < kClasses)
    {
        if (t_cacheGone)
        {
            return ::operator new((c + 1) * kGranule);
        }
        ThreadCache& cache = t_cache;
        if (FreeBlock* block = cache.heads[c])
        {
            cache.heads[c] = block->next;
            --cache.counts[c];
            return block;
        }
        return ::operator new((c + 1) * kGranule);
    }
    return ::operator new(size);
#endif
}

void CSocketObjectCache::Free(void* block, size_t size) noexcept
{
    (void)size;
    if (block == nullptr)
    {
        return;
    }
#if !defined(MIXORA_SOCKET_CACHE_OFF)
    const size_t c = ClassOf(size);
    if (size > 0 && c < kClasses && !t_cacheGone)
    {
        ThreadCache& cache = t_cache;
        if (cache.counts[c] < kBlocksPerClass)
        {
            FreeBlock* free = static_cast<FreeBlock*>(block);
            free->next = cache.heads[c];
            cache.heads[c] = free;
            ++cache.counts[c];
            return;
        }
    }
#endif
    ::operator delete(block);
}
