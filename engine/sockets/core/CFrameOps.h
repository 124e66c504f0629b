#pragma once

// The table through which all frame memory of the socket library is
// allocated, zeroed, copied and freed. The library uses one stateless,
// process-wide instance (GetDefaultFrameOps); any thread may use it.
//
// Host memory: n frames of b bytes take n x b + 64 bytes of the C heap; the
// frames start at the first 64-byte boundary strictly above the heap block
// (so the vector kernels can use aligned loads), and the byte just below the
// frames holds the distance back to the start of the heap block.

#include "CDataTraits.h"

#include <cstdint>

class CFrameOps
{
public:
    // Units of SizeInBytes.
    static constexpr int kUnitFrames = 1;
    static constexpr int kUnitBytes = 2;

    virtual ~CFrameOps();
    // Sets out's traits to traits and its address to a new block of frames
    // (zeroed when asked), or to null when frames < 1 or the heap refuses.
    virtual void Allocate(CFramePointer& out, const CDataTraits& traits, int64_t frames, bool zero) const;
    // Nothing to do for host memory.
    virtual void ConstructFrames(const CFramePointer& pointer, int64_t frames) const;
    virtual void DestroyFrames(const CFramePointer& pointer, int64_t frames) const;
    // count x bytes per frame for kUnitFrames, count for kUnitBytes, else 0.
    virtual int64_t SizeInBytes(const CDataTraits& traits, int64_t count, int unit) const;
    // Frees memory from Allocate; null or non-host memory is left alone.
    virtual void Free(const CFramePointer& pointer) const;
    // Zeroes n frames and returns the pointer advanced by n.
    virtual CFramePointer Zero(const CFramePointer& pointer, int64_t frames) const;
    // Moves n frames (of the destination's size; ranges may overlap) and
    // returns the destination advanced by n.
    virtual CFramePointer Copy(const CFramePointer& destination, const CFramePointer& source, int64_t frames) const;
    // Not used by host memory frames: reports 0 and false.
    virtual void QueryReserved(int64_t& out) const;
    virtual bool QueryFlag() const;
};

const CFrameOps& GetDefaultFrameOps();
