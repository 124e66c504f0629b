/*
 * Manages a frame block's memory through the table of its traits, with capacity counted in frames.
 * Resize allocates the new memory before releasing the old, so a failed resize leaves the block as
 * it was.
 */
#include "CFrameBlock.h"

#include "CFrameOps.h"
#include "SocketResults.h"
#include "ZonResult.h"

#include <algorithm>

void CFrameBlock::Allocate(const CDataTraits& traits, int64_t n, bool zero)
{
    const CFrameOps& table = traits.Ops();
    table.Allocate(*this, traits, n, zero);
    frames = n;
    // The table signals failure by leaving data null; frames is reset before raising so the block
    // does not claim frames it lacks.
    if (n > 0 && data == nullptr)
    {
        frames = 0;
        ZonResult_ThrowIfFailed(E_OUTOFMEMORY);
        return;
    }
    table.ConstructFrames(*this, n);
}

void CFrameBlock::Release()
{
    const CFrameOps& table = Ops();
    table.DestroyFrames(*this, frames);
    table.Free(*this);
}

int32_t CFrameBlock::Resize(int64_t n, bool keep, const CDataTraits* newTraits, bool zero)
{
    // This is the same test as CDataTraits::IsCompatible, applied to possibly absent new traits.
    const bool compatible = newTraits == nullptr ||
                            (newTraits->bytesPerFrame == bytesPerFrame &&
                             ((newTraits->hostMemory != 0 && hostMemory != 0) || newTraits->ops == ops));
    if (n == frames && compatible)
    {
        return 0;
    }
    const CDataTraits& traits = newTraits != nullptr ? *newTraits : static_cast<const CDataTraits&>(*this);
    const CFrameOps& table = traits.Ops();
    CFramePointer fresh;
    table.Allocate(fresh, traits, n, zero);
    // Returning here has touched nothing in this block.
    if (n > 0 && fresh.data == nullptr)
    {
        return E_OUTOFMEMORY;
    }
    if (keep && data != nullptr && fresh.data != nullptr && compatible)
    {
        // Example: 100 frames resized to 40 with keep set copies the first 40.
        table.Copy(fresh, *this, std::min(frames, n));
    }
    Release();
    static_cast<CFramePointer&>(*this) = fresh;
    frames = n;
    // Construction covers all n frames, including the copied ones.
    table.ConstructFrames(*this, n);
    return 0;
}

void CFrameBlock::TakeFrom(CFrameBlock& other)
{
    if (&other == this)
    {
        return;
    }
    Ops().Free(*this);
    static_cast<CFramePointer&>(*this) = other;
    frames = other.frames;
    // With data null, a later Release of the other block finds nothing to free.
    other.data = nullptr;
    other.frames = 0;
}
