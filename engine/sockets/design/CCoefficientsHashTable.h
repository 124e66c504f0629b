#pragma once

// One open-addressing hash table of a coefficient cache: a prime number of
// slots, each holding a spec and a counted reference to its designed table
// (null in an empty slot), probed linearly from the filter spec's hash. It is
// grown into a larger table once a tenth of the slots are in use.

#include "CCountedObject.h"
#include "CResamplingFilterSpec.h"
#include "TResamplingFilterCoefficientsCache.h"
#include "ZonSystem.h"

#include <cstdint>
#include <memory>

template <class T>
class CCoefficientsHashTable
{
public:
    struct Slot
    {
        CResamplingFilterSpec spec;
        CCountedPtr<TResamplingFilterCoefficientsCache<T>> table;
    };

    // capacity = ZonHash_NextPrime(minimum), limit = capacity / 10; every
    // slot holds the empty spec and no table.
    explicit CCoefficientsHashTable(int32_t minimum)
        : capacity(ZonHash_NextPrime(minimum)), limit(capacity / 10), slots(new Slot[capacity])
    {
    }

    int32_t HomeSlot(const CResamplingFilterSpec& spec) const
    {
        return static_cast<int32_t>(spec.Hash() % static_cast<uint32_t>(capacity));
    }
    int32_t NextSlot(int32_t index) const { return index + 1 == capacity ? 0 : index + 1; }

    // Slots in use, deleted ones included.
    int32_t count = 0;
    int32_t deleted = 0;
    int32_t capacity;
    int32_t limit;
    std::unique_ptr<Slot[]> slots;
};
