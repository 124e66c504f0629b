#pragma once

// Merges one block per channel into one interleaved block of its sound
// traits. Runs on the caller's thread; keeps no state between calls.

#include "CCountedObject.h"
#include "CDataTraits.h"
#include "CSoundTraits.h"

#include <cstdint>

class CSoundChannelInterleaver : public CSoundTraits, public virtual CCountedObject
{
public:
    // The interleaved format; its frames are bytes per sample x channels.
    explicit CSoundChannelInterleaver(const CSoundTraits& traits);
    ~CSoundChannelInterleaver() override;

    // Writes element f of channelPointers[c] to frame f, channel c of the
    // destination for frames frames; the caller's pointers are not
    // advanced. Returns frames.
    virtual int64_t Interleave(const CFramePointer& destination, const void* const* channelPointers, int64_t frames);

    const CDataTraits& GetFrameTraits() const { return m_frameTraits; }

private:
    CDataTraits m_frameTraits;
};
