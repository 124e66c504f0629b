#pragma once

// A pool that keeps every block it hands out and gives it again to a later
// request of a similar size, so that the steady state of a running pipeline
// allocates nothing. Subclasses supply the memory primitives and the reuse
// test.
//
// Two ways lead to a free block. A freed block goes on the free list of its
// size and user name (a lock-free stack), and the next request of that size
// and name takes it from there without a lock and without walking the
// records: that is what every buffer of a running stream does. A request
// that finds no such block takes the pool mutex and walks the records in
// creation order (reuse of a block of the same size class, growth of a
// smaller free block, a new record, an untracked block when the pool is
// full).
//
// A free record sits on exactly one stack, its own list's, at most once:
// its state says so (kOnList), and only the thread that changes the state
// from in use to kOnList pushes it. When the walk reuses a free record it
// first takes it off its stack (it empties that stack and puts the others
// back), so no entry of a record in use is left on any stack and the
// record goes back on its new list when it is freed.
//
// Any thread may allocate and free. The primitives are called with the pool
// mutex held (reuse, growth, new record) or without it (untracked blocks).
// FreeAll runs only while no block is being allocated or freed (the
// manager's de-initialisation, after its units are gone).

#include "ZRAVDuration.h"
#include "ZRAVLockFreeStack.h"
#include "ZRAVTimestamp.h"
#include "ZonThreadMutex.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
        // The name of the block's current (or last) user; written by the
        // block's user or under the pool mutex, read under the mutex.
        std::string userName;
        ZRAVTimestamp created;
        // kInUse while a user holds the block; kOnList while the record is
        // on a free list; kRetired once FreeAll gave its block up.
        std::atomic<uint8_t> state{0};
        // The free list the record goes on when it is freed; -1 for none.
        std::atomic<int32_t> list{-1};
        // The record's place in the index table, fixed for its life.
        uint32_t index = 0;
        // The next record taken off a stack while the walk looks for
        // another one on it; guarded by the pool mutex.
        uint32_t nextMoved = 0;

        bool InUse() const { return (state.load(std::memory_order_acquire) & kInUse) != 0; }
    };

    // maxBlocks of 0 or less disables tracking: every request is then a
    // plain allocation (when fallback is allowed). secondSize is kept and has
    // no effect.
    ZRAVMemoryPool(const std::string& name, int32_t maxBlocks, uint64_t secondSize)
        : m_name(name), m_maxBlocks(maxBlocks), m_secondSize(secondSize),
          m_byIndex(new std::atomic<Record*>[maxBlocks > 0 ? static_cast<size_t>(maxBlocks) : 0u])
    {
        for (int32_t i = 0; i < maxBlocks; ++i)
            m_byIndex[static_cast<size_t>(i)].store(nullptr, std::memory_order_relaxed);
        for (auto& list : m_lists)
            list.ready.store(false, std::memory_order_relaxed);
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
        return Alloc(name, HashOf(name), size, allowFallback);
    }

    // Alloc for a caller that keeps the hash of its name (HashOf), so that a
    // request from a running stream does not hash the name again.
    TBlock Alloc(const std::string& name, size_t nameHash, TSize size, bool allowFallback)
    {
        if (m_maxBlocks > 0)
        {
            const int32_t list = FindList(size, nameHash);
            if (list >= 0)
                if (Record* record = TakeFromList(list, name))
                    return record->block;
            TBlock block = TBlock();
            if (AllocLocked(name, size, nameHash, block) != Outcome::Full)
                return block;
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
        Record* record = RecordOf(block);
        if (!record)
        {
            FreeMemory(block);
            return;
        }
        uint8_t state = record->state.load(std::memory_order_relaxed);
        for (;;)
        {
            if ((state & kInUse) == 0)
                return;
            // A record in use is on no stack; the kOnList test keeps it from
            // ever going on one twice all the same.
            const bool push = (state & kOnList) == 0 && record->list.load(std::memory_order_relaxed) >= 0;
            const uint8_t next = static_cast<uint8_t>((state & ~kInUse) | (push ? kOnList : 0));
            if (record->state.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_relaxed))
            {
                if (push)
                    m_lists[record->list.load(std::memory_order_relaxed)].stack->Push(record->index);
                return;
            }
        }
    }

    // Releases every tracked block that is not in use and forgets its
    // record. A block still in use stays with its record (its buffer still
    // reads and frees it) and goes back to the pool when its buffer goes.
    virtual void FreeAll()
    {
        CZonThreadMutexLock lock(m_mutex);
        // Nobody allocates or frees meanwhile: the lists start afresh and
        // every free record goes on its list again below, or is retired.
        for (auto& list : m_lists)
            if (list.ready.load(std::memory_order_relaxed))
                list.stack->Clear();
        for (auto it = m_records.begin(); it != m_records.end();)
        {
            Record* record = *it;
            const uint8_t state = record->state.load(std::memory_order_acquire);
            if ((state & kInUse) != 0)
            {
                record->state.store(kInUse, std::memory_order_release);
                ++it;
                continue;
            }
            record->state.store(kRetired, std::memory_order_release);
            FreeMemory(record->block);
            record->block = TBlock();
            record->size = TSize();
            m_spare.push_back(record);
            it = m_records.erase(it);
        }
    }

    virtual void Dump() {}

    static size_t HashOf(const std::string& name) { return std::hash<std::string>{}(name); }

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
        for (Record* record : m_records)
            count += record->InUse() ? 1 : 0;
        return count;
    }

protected:
    static constexpr uint8_t kInUse = 1;
    static constexpr uint8_t kOnList = 2;
    static constexpr uint8_t kRetired = 4;

    // The record of a tracked block, or null for an untracked one. The base
    // walks the records; a subclass that keeps the record with the block
    // answers without the walk.
    virtual Record* RecordOf(TBlock block)
    {
        CZonThreadMutexLock lock(m_mutex);
        for (Record* record : m_records)
            if (record->block == block)
                return record;
        return nullptr;
    }
    // Tells the subclass which record now holds the block (mutex held).
    virtual void AttachRecord(TBlock /*block*/, Record* /*record*/) {}

    // Releases every tracked block, in use or not, and forgets all records;
    // for the destructor, when no buffer holds the pool any more.
    void ReleaseAll()
    {
        CZonThreadMutexLock lock(m_mutex);
        for (Record* record : m_records)
            FreeMemory(record->block);
        m_records.clear();
        m_spare.clear();
        m_owned.clear();
    }

    std::string m_name;
    int32_t m_maxBlocks;
    uint64_t m_secondSize;
    // In creation order; guarded by m_mutex.
    std::deque<Record*> m_records;
    CZonThreadMutex m_mutex;

private:
    // A free list: the free records of one size and user name.
    struct FreeList
    {
        std::atomic<bool> ready;
        std::atomic<int64_t> size{0};
        std::atomic<size_t> nameHash{0};
        std::unique_ptr<ZRAVLockFreeStack> stack;
    };
    // Lists are kept for the pool's life, one per size and user name ever
    // asked for; a request whose pair finds no room in the table takes the
    // walk under the mutex every time. The table has room for more pairs
    // than the manager's pool has blocks.
    static constexpr int32_t kLists = 256;

    static size_t Mix(TSize size, size_t nameHash)
    {
        return nameHash ^ (static_cast<size_t>(size) * 0x9E3779B97F4A7C15ull);
    }

    // The list of (size, name), or -1.
    int32_t FindList(TSize size, size_t nameHash) const
    {
        const size_t start = Mix(size, nameHash) % kLists;
        for (int32_t probe = 0; probe < kLists; ++probe)
        {
            const int32_t i = static_cast<int32_t>((start + static_cast<size_t>(probe)) % kLists);
            const FreeList& list = m_lists[i];
            if (!list.ready.load(std::memory_order_acquire))
                return -1;
            if (list.size.load(std::memory_order_relaxed) == static_cast<int64_t>(size) &&
                list.nameHash.load(std::memory_order_relaxed) == nameHash)
                return i;
        }
        return -1;
    }

    // The list of (size, name), made when there is none; -1 when the table
    // is full. Mutex held.
    int32_t MakeList(TSize size, size_t nameHash)
    {
        const size_t start = Mix(size, nameHash) % kLists;
        for (int32_t probe = 0; probe < kLists; ++probe)
        {
            const int32_t i = static_cast<int32_t>((start + static_cast<size_t>(probe)) % kLists);
            FreeList& list = m_lists[i];
            if (list.ready.load(std::memory_order_acquire))
            {
                if (list.size.load(std::memory_order_relaxed) == static_cast<int64_t>(size) &&
                    list.nameHash.load(std::memory_order_relaxed) == nameHash)
                    return i;
                continue;
            }
            list.size.store(static_cast<int64_t>(size), std::memory_order_relaxed);
            list.nameHash.store(nameHash, std::memory_order_relaxed);
            list.stack.reset(new ZRAVLockFreeStack(static_cast<uint32_t>(m_maxBlocks)));
            list.ready.store(true, std::memory_order_release);
            return i;
        }
        return -1;
    }

    // Takes a free record off the list, or null when it has none.
    Record* TakeFromList(int32_t listIndex, const std::string& name)
    {
        ZRAVLockFreeStack& stack = *m_lists[listIndex].stack;
        uint32_t index = 0;
        while (stack.Pop(index))
        {
            Record* record = m_byIndex[index].load(std::memory_order_acquire);
            if (!record)
                continue;
            uint8_t state = record->state.load(std::memory_order_acquire);
            for (;;)
            {
                const bool mine =
                    (state & (kInUse | kRetired)) == 0 && record->list.load(std::memory_order_relaxed) == listIndex;
                const uint8_t next = static_cast<uint8_t>(mine ? ((state & ~kOnList) | kInUse) : (state & ~kOnList));
                if (record->state.compare_exchange_weak(state, next, std::memory_order_acq_rel,
                                                        std::memory_order_acquire))
                {
                    if (mine)
                    {
                        if (record->userName != name)
                        {
                            // Another name of the same hash: the name is
                            // read by Dump under the mutex.
                            CZonThreadMutexLock lock(m_mutex);
                            record->userName = name;
                        }
                        return record;
                    }
                    if ((next & (kInUse | kRetired)) == 0)
                        Relist(*record);
                    break;
                }
            }
        }
        return nullptr;
    }

    // A free record that sat on another list than its own goes on its own.
    void Relist(Record& record)
    {
        const int32_t list = record.list.load(std::memory_order_relaxed);
        uint8_t expected = 0;
        if (list >= 0 && record.state.compare_exchange_strong(expected, kOnList, std::memory_order_acq_rel))
            m_lists[list].stack->Push(record.index);
    }

    // Takes the record for the request (mutex held): it is in use, named and
    // on the list it goes back to when freed.
    void Claim(Record& record, const std::string& name, TSize size, size_t nameHash)
    {
        record.userName = name;
        record.list.store(MakeList(size, nameHash), std::memory_order_relaxed);
    }

    // Marks a free record in use for the walk (mutex held). A record on its
    // list is first taken off that list's stack, so that no entry of it
    // stays behind; false when it is in use, retired, or another thread
    // took it from its list meanwhile.
    bool TryClaim(Record& record)
    {
        uint8_t state = record.state.load(std::memory_order_acquire);
        if ((state & (kInUse | kRetired)) != 0)
            return false;
        if ((state & kOnList) == 0)
            return record.state.compare_exchange_strong(state, kInUse, std::memory_order_acq_rel,
                                                        std::memory_order_acquire);
        if (!TakeOffList(record))
            return false;
        // Off every stack and seen by no other thread: only the walk moves
        // a record that a pop did not hand out.
        uint8_t expected = kOnList;
        return record.state.compare_exchange_strong(expected, kInUse, std::memory_order_acq_rel,
                                                    std::memory_order_acquire);
    }

    // Takes a free record off its list's stack (mutex held): pops the stack
    // until the record comes up and pushes the records above it back in
    // their order. The records popped meanwhile are free and on no stack,
    // and no other thread can reach them (a pop finds the others, a free
    // needs a record in use). False when the stack ran empty first, that is
    // when a request took the record from its list meanwhile.
    bool TakeOffList(Record& wanted)
    {
        const int32_t listIndex = wanted.list.load(std::memory_order_relaxed);
        if (listIndex < 0 || !m_lists[listIndex].ready.load(std::memory_order_acquire))
            return false;
        ZRAVLockFreeStack& stack = *m_lists[listIndex].stack;
        // The popped records, deepest first, chained through nextMoved.
        uint32_t moved = ZRAVLockFreeStack::kNone;
        bool found = false;
        uint32_t index = 0;
        while (stack.Pop(index))
        {
            if (index == wanted.index)
            {
                found = true;
                break;
            }
            Record* record = m_byIndex[index].load(std::memory_order_acquire);
            if (!record)
                continue;
            record->nextMoved = moved;
            moved = index;
        }
        while (moved != ZRAVLockFreeStack::kNone)
        {
            Record* record = m_byIndex[moved].load(std::memory_order_acquire);
            const uint32_t next = record->nextMoved;
            stack.Push(moved);
            moved = next;
        }
        return found;
    }

    enum class Outcome
    {
        Found, // the block, or null when it could not be had
        Full,  // no record reusable and no room for another
    };

    // The walk in creation order, under the mutex.
    Outcome AllocLocked(const std::string& name, TSize size, size_t nameHash, TBlock& block)
    {
        CZonThreadMutexLock lock(m_mutex);
        bool anyFree = false;
        for (Record* record : m_records)
        {
            if (record->InUse())
                continue;
            anyFree = true;
            if (SizeMatches(record->size, size) && TryClaim(*record))
            {
                // The block keeps its own (possibly larger) size; the list
                // is the one of the requested size.
                Claim(*record, name, size, nameHash);
                block = record->block;
                return Outcome::Found;
            }
        }
        if (anyFree)
        {
            for (Record* record : m_records)
            {
                if (record->InUse() || !(record->size < size) || !TryClaim(*record))
                    continue;
                Claim(*record, name, size, nameHash);
                record->size = size;
                record->block = ReallocateMemory(record->block, size);
                if (!record->block)
                {
                    record->size = 0;
                    record->list.store(-1, std::memory_order_relaxed);
                    record->state.fetch_and(static_cast<uint8_t>(~kInUse), std::memory_order_acq_rel);
                    block = TBlock();
                    return Outcome::Found;
                }
                AttachRecord(record->block, record);
                block = record->block;
                return Outcome::Found;
            }
        }
        if (static_cast<int64_t>(m_records.size()) < m_maxBlocks)
        {
            block = AllocateMemory(size);
            if (!block)
                return Outcome::Found;
            Record* record = NewRecord();
            record->block = block;
            record->size = size;
            record->created = ZRAVTimestamp::Now();
            record->state.store(kInUse, std::memory_order_release);
            Claim(*record, name, size, nameHash);
            m_records.push_back(record);
            AttachRecord(block, record);
            return Outcome::Found;
        }
        return Outcome::Full;
    }

    // A record object and its index: a spare one when FreeAll left one.
    Record* NewRecord()
    {
        if (!m_spare.empty())
        {
            Record* record = m_spare.back();
            m_spare.pop_back();
            record->state.store(0, std::memory_order_release);
            record->list.store(-1, std::memory_order_relaxed);
            return record;
        }
        m_owned.emplace_back(new Record());
        Record* record = m_owned.back().get();
        // Room for the names of later users, so that a reuse by another
        // user's name does not allocate.
        record->userName.reserve(96);
        record->index = static_cast<uint32_t>(m_owned.size() - 1);
        m_byIndex[record->index].store(record, std::memory_order_release);
        return record;
    }

    // Record objects live as long as the pool: a free list may still name
    // one that FreeAll retired.
    std::vector<std::unique_ptr<Record>> m_owned;
    std::vector<Record*> m_spare;
    std::unique_ptr<std::atomic<Record*>[]> m_byIndex;
    FreeList m_lists[kLists];
    std::atomic<int64_t> m_fallbackCount{0};
};
