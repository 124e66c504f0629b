#include "CSocketObjectCache.h"

#include "ZRAVBlockPool.h"

// The blocks come from the engine's block pool: freed blocks are handed out
// again whichever thread freed them, so a chain that runs steadily takes
// nothing from the heap once warmed up, also when its tags die on another
// thread than the one that made them.

void* CSocketObjectCache::Allocate(size_t size)
{
    return ZRAVBlockPool::Allocate(size);
}

void CSocketObjectCache::Free(void* block, size_t /*size*/) noexcept
{
    ZRAVBlockPool::Free(block);
}
