#pragma once

// How the frames of a socket, a block or a request look: the size of one
// frame, whether the frames lie in ordinary process memory, and the table of
// operations that allocates, zeroes, copies and frees them.

#include <cstdint>

class CFrameOps;

struct CDataTraits
{
    int32_t bytesPerFrame = 0;
    // 1 when the frames lie in ordinary process memory.
    int32_t hostMemory = 1;
    const CFrameOps* ops = nullptr;

    // Equal frame sizes, and both in host memory or both with one table.
    bool IsCompatible(const CDataTraits& other) const
    {
        return bytesPerFrame == other.bytesPerFrame &&
               ((hostMemory != 0 && other.hostMemory != 0) || ops == other.ops);
    }
    // The table to use: the default one when none is set.
    const CFrameOps& Ops() const;
};

// The address of a frame together with the traits of the frames there.
struct CFramePointer : CDataTraits
{
    uint8_t* data = nullptr;

    CFramePointer() = default;
    CFramePointer(const CDataTraits& traits, void* address)
        : CDataTraits(traits), data(static_cast<uint8_t*>(address))
    {
    }

    // The pointer n frames further on (null stays null).
    CFramePointer Advanced(int64_t frames) const
    {
        CFramePointer p(*this);
        p.Advance(frames);
        return p;
    }
    void Advance(int64_t frames)
    {
        if (data != nullptr)
        {
            data += frames * bytesPerFrame;
        }
    }
};
