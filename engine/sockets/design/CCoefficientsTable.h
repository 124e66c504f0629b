#pragma once

// The table object of a coefficient cache: the hash table in use and the one
// it replaced at the last growth. Its own spin lock is taken while a slot is
// written and while the table grows; callers serialise on the cache's lock
// around every call, so the table is never read while it changes.

#include "CCoefficientsHashTable.h"
#include "ZonSpinLock.h"

#include <algorithm>
#include <memory>

template <class T>
class CCoefficientsTable
{
public:
    using Reference = CCountedPtr<TResamplingFilterCoefficientsCache<T>>;

    explicit CCoefficientsTable(int32_t minimumCapacity) : current(new CCoefficientsHashTable<T>(minimumCapacity)) {}
    ~CCoefficientsTable()
    {
        delete retired;
        delete current;
    }
    CCoefficientsTable(const CCoefficientsTable&) = delete;
    CCoefficientsTable& operator=(const CCoefficientsTable&) = delete;

    // The table stored for spec, or null.
    Reference Find(const CResamplingFilterSpec& spec) const
    {
        const CCoefficientsHashTable<T>* hash = current;
        int32_t index = hash->HomeSlot(spec);
        for (int32_t probes = 0; probes < hash->capacity; ++probes)
        {
            const auto& slot = hash->slots[index];
            if (slot.spec == spec)
            {
                return slot.table;
            }
            if (slot.spec.IsEmpty())
            {
                break;
            }
            index = hash->NextSlot(index);
        }
        return Reference();
    }

    // Stores table for spec: false when a new slot was taken, true when the
    // table of an existing slot was replaced. Grows the hash table first when
    // a tenth of it is in use. Throws std::bad_alloc (and changes nothing)
    // when a larger table cannot be made.
    bool Insert(const CResamplingFilterSpec& spec, TResamplingFilterCoefficientsCache<T>* table)
    {
        for (;;)
        {
            CCoefficientsHashTable<T>* hash = current;
            int32_t index = hash->HomeSlot(spec);
            bool restart = false;
            for (int32_t probes = 0; probes < hash->capacity && !restart; ++probes)
            {
                auto& slot = hash->slots[index];
                if (slot.spec.IsEmpty())
                {
                    if (hash->count >= hash->limit)
                    {
                        Grow(std::max(hash->capacity, (hash->count - hash->deleted) * 20));
                        restart = true;
                        break;
                    }
                    CZonSpinLock lock(&m_lock);
                    if (current != hash)
                    {
                        restart = true;
                        break;
                    }
                    // Reference first, then the filter spec: a slot is never seen
                    // with a spec and without its table.
                    slot.table = table;
                    slot.spec = spec;
                    ++hash->count;
                    return false;
                }
                if (slot.spec == spec)
                {
                    CZonSpinLock lock(&m_lock);
                    if (current != hash)
                    {
                        restart = true;
                        break;
                    }
                    slot.table = table;
                    return true;
                }
                index = hash->NextSlot(index);
            }
            if (!restart)
            {
                // Unreachable while the limit keeps nine tenths of the slots
                // empty; grow rather than loop.
                Grow(hash->capacity + 1);
            }
        }
    }

    // Replaces the hash table by one of capacity ZonHash_NextPrime(minimum)
    // holding every live slot; the table retired at the previous growth is
    // freed and the replaced one is kept as the retired table.
    void Grow(int32_t minimum)
    {
        CZonSpinLock lock(&m_lock);
        std::unique_ptr<CCoefficientsHashTable<T>> grown(new CCoefficientsHashTable<T>(minimum));
        const CCoefficientsHashTable<T>* old = current;
        int32_t copied = 0;
        for (int32_t k = 0; k < old->capacity; ++k)
        {
            const auto& slot = old->slots[k];
            if (slot.spec.IsEmpty() || slot.spec.IsDeleted())
            {
                continue;
            }
            int32_t index = grown->HomeSlot(slot.spec);
            while (!grown->slots[index].spec.IsEmpty())
            {
                index = grown->NextSlot(index);
            }
            grown->slots[index].table = slot.table;
            grown->slots[index].spec = slot.spec;
            ++copied;
        }
        grown->count = copied;
        grown->deleted = 0;
        delete retired;
        retired = current;
        current = grown.release();
    }

    // For diagnostics and tests.
    int32_t GetCapacity() const { return current->capacity; }
    int32_t GetCount() const { return current->count; }
    const CCoefficientsHashTable<T>* GetRetired() const { return retired; }

private:
    int32_t m_lock = 0;
    CCoefficientsHashTable<T>* current;
    CCoefficientsHashTable<T>* retired = nullptr;
};
