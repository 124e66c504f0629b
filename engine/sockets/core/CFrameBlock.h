#pragma once

// A block of frames that owns its memory. All operations go through the
// table of the block's traits. A block belongs to one owner and is used by
// one thread at a time; its owner releases it once (Release), by its
// destructor or before reallocating.

#include "CDataTraits.h"

#include <cstdint>

struct CFrameBlock : CFramePointer
{
    int64_t frames = 0;

    // Allocates n frames with the given traits (zeroed when asked). Raises
    // E_OUTOFMEMORY when n > 0 and no memory was obtained; 0 frames never
    // allocate and never fail.
    void Allocate(const CDataTraits& traits, int64_t n, bool zero);
    // Frees the memory; the fields are left as they were.
    void Release();
    // Changes the capacity to n frames, optionally with new traits. Keeps the
    // first min(old, n) frames when keep is set and the traits are
    // compatible; the rest is zeroed when asked. Returns 0, or E_OUTOFMEMORY
    // with the block unchanged. Same size with compatible traits: nothing.
    int32_t Resize(int64_t n, bool keep, const CDataTraits* newTraits, bool zero);
    // Frees this block's memory and takes over the other's; the other keeps
    // its traits with no memory and 0 frames.
    void TakeFrom(CFrameBlock& other);
};

// A frame block that releases its memory when it goes out of scope.
class CFrameBlockHolder
{
public:
    CFrameBlockHolder() = default;
    ~CFrameBlockHolder() { block.Release(); }
    CFrameBlockHolder(const CFrameBlockHolder&) = delete;
    CFrameBlockHolder& operator=(const CFrameBlockHolder&) = delete;

    CFrameBlock block;
};
