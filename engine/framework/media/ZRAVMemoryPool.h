#pragma once

// A pool that keeps every block it hands out and gives it again to a later
// request of a similar size, so that the steady state of a running pipeline
// allocates nothing. Subclasses supply the memory primitives and the reuse
// test.
//
// Any thread may allocate and free. The primitives are called with the pool
// mutex held (reuse, growth, new record) or without it (untracked blocks).

#include "ZRAVDuration.h"
#include "ZRAVTimestamp.h"
#include "ZonThreadMutex.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

template <class TBlock, class TSize>
class ZRAVMemoryPool
{
public:
    // One tracked block. Records are only added, never removed, until
    // FreeAll or destruction.
    struct Record
    {
        TBlock block;
        // The size the block was last allocated or reallocated with.
        TSize size;
        // The name of the block's current (or last) user.
        std::string userName;
        ZRAVTimestamp created;
        bool inUse;
    };

    // maxBlocks of 0 or less disables tracking: every request is then a
    // plain allocation (when fallback is allowed). secondSize is kept and has
    // no effect.
    ZRAVMemoryPool(const std::string& name, int32_t maxBlocks, uint64_t secondSize)
        : m_name(name), m_maxBlocks(maxBlocks), m_secondSize(secondSize)
    {
    }

    // Subclasses release the tracked blocks with ReleaseAll in their own
    // destructor, while their primitives still exist.
    virtual ~ZRAVMemoryPool() = default;

    ZRAVMemoryPool(const ZRAVMemoryPool&) = delete;
    ZRAVMemoryPool& operator=(const ZRAVMemoryPool&) = delete;

    virtual TSize GetTotalSizeMB() = 0;

    // A block of at least size bytes for the user name, or null. A full pool
    // hands out an untracked block when allowFallback is set.
    virtual TBlock Alloc(const std::string& name, TSize size, bool allowFallback)
    {
        if (m_maxBlocks > 0)
        {
            CZonThreadMutexLock lock(m_mutex);
            bool anyFree = false;
            for (auto& record : m_records)
            {
                if (record->inUse)
                    continue;
                anyFree = true;
                if (SizeMatches(record->size, size))
                {
                    Take(*record, name);
                    return record->block;
                }
            }
            if (anyFree)
            {
                for (auto& record : m_records)
                {
                    if (record->inUse || !(record->size < size))
                        continue;
                    Take(*record, name);
                    record->size = size;
                    record->block = ReallocateMemory(record->block, size);
                    if (!record->block)
                    {
                        record->size = 0;
                        record->inUse = false;
                    }
                    return record->block;
                }
            }
            if (static_cast<int64_t>(m_records.size()) < m_maxBlocks)
            {
                TBlock block = AllocateMemory(size);
                if (block)
                {
                    m_records.push_back(
                        std::unique_ptr<Record>(new Record{block, size, name, ZRAVTimestamp::Now(), true}));
                }
                return block;
            }
        }
        if (!allowFallback)
            return TBlock();
        TBlock block = AllocateMemory(size);
        if (block)
            m_fallbackCount.fetch_add(1, std::memory_order_relaxed);
        return block;
    }

    // Gives a block back. A tracked block stays with its record for reuse;
    // an untracked one is released at once. Null is ignored.
    virtual void Free(TBlock block)
    {
        if (!block)
            return;
        {
            CZonThreadMutexLock lock(m_mutex);
            for (auto& record : m_records)
            {
                if (record->block == block)
                {
                    record->inUse = false;
                    return;
                }
            }
        }
        FreeMemory(block);
    }

    // Releases every tracked block that is not in use and forgets its
    // record. A block still in use stays with its record (its buffer still
    // reads and frees it) and goes back to the pool when its buffer goes.
    virtual void FreeAll()
    {
        CZonThreadMutexLock lock(m_mutex);
        for (auto it = m_records.begin(); it != m_records.end();)
        {
            if ((*it)->inUse)
            {
                ++it;
                continue;
            }
            FreeMemory((*it)->block);
            it = m_records.erase(it);
        }
    }

    virtual void Dump() {}

    virtual TBlock AllocateMemory(TSize size) = 0;
    virtual TBlock ReallocateMemory(TBlock block, TSize size) = 0;
    virtual void FreeMemory(TBlock block) = 0;
    virtual bool SizeMatches(TSize blockSize, TSize requestedSize) = 0;

    const std::string& GetName() const { return m_name; }
    int32_t GetMaxBlocks() const { return m_maxBlocks; }
    uint64_t GetSecondSize() const { return m_secondSize; }

    // How many untracked blocks were handed out because the pool was full
    // (or tracking is off), over the pool's life.
    int64_t GetFallbackCount() const { return m_fallbackCount.load(std::memory_order_relaxed); }

    // The number of tracked blocks and how many of them are in use.
    int32_t GetRecordCount()
    {
        CZonThreadMutexLock lock(m_mutex);
        return static_cast<int32_t>(m_records.size());
    }
    int32_t GetInUseCount()
    {
        CZonThreadMutexLock lock(m_mutex);
        int32_t count = 0;
        for (auto& record : m_records)
            count += record->inUse ? 1 : 0;
        return count;
    }

protected:
    // Releases every tracked block, in use or not, and forgets all records;
    // for the destructor, when no buffer holds the pool any more.
    void ReleaseAll()
    {
        CZonThreadMutexLock lock(m_mutex);
        for (auto& record : m_records)
            FreeMemory(record->block);
        m_records.clear();
    }

    std::string m_name;
    int32_t m_maxBlocks;
    uint64_t m_secondSize;
    // In creation order; guarded by m_mutex.
    std::deque<std::unique_ptr<Record>> m_records;
    CZonThreadMutex m_mutex;

private:
    static void Take(Record& record, const std::string& name)
    {
        record.inUse = true;
        record.userName = name;
    }

    std::atomic<int64_t> m_fallbackCount{0};
};
