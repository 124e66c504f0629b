/*
 * Wraps the interleave kernel. The caller's per-channel pointers are copied into a local array,
 * and the kernel is called repeatedly to merge them into the destination. A host-memory traits
 * record describes the interleaved frames to other code.
 */
#include "CSoundChannelInterleaver.h"

#include "CFrameOps.h"
#include "SoundKernelTable.h"
#include "SoundSampleType.h"

#include <algorithm>
#include <limits>
#include <vector>

CSoundChannelInterleaver::CSoundChannelInterleaver(const CSoundTraits& traits) : CSoundTraits(traits)
{
    m_frameTraits.bytesPerFrame = traits.GetBytesPerFrame();
    m_frameTraits.hostMemory = 1;
    m_frameTraits.ops = &GetDefaultFrameOps();
}

CSoundChannelInterleaver::~CSoundChannelInterleaver() = default;

int64_t CSoundChannelInterleaver::Interleave(const CFramePointer& destination, const void* const* channelPointers,
                                             int64_t frames)
{
    const int32_t channelCount = GetChannels();
    const int32_t sampleBytes = BytesPerSample(static_cast<SoundSampleType>(GetSampleType()));
    if (destination.data == nullptr || channelCount < 1 || sampleBytes < 1 || frames <= 0)
    {
        return 0;
    }
    // The kernel advances its copies of the pointers.
    const void* pointers[64];
    std::vector<const void*> many;
    const void** copies = pointers;
    // More than 64 channels do not fit the stack array, so the copies go on the heap.
    if (channelCount > 64)
    {
        many.resize(static_cast<size_t>(channelCount));
        copies = many.data();
    }
    std::copy(channelPointers, channelPointers + channelCount, copies);
    int64_t done = 0;
    void* cursor = destination.data;
    // The kernel counts frames in 32 bits.
    while (done < frames)
    {
        // E.g. 3,000,000,000 frames take calls of 1,073,741,823, 1,073,741,823 and 852,516,354.
        const int64_t n = std::min<int64_t>(frames - done, std::numeric_limits<int32_t>::max() / 2);
        InterleaveJob job{&cursor, copies, static_cast<int32_t>(n), channelCount, sampleBytes, 0};
        const int64_t merged = CallSoundKernel<SoundKernelRow::InterleaveSamples>(&job);
        // A kernel that merges nothing would otherwise keep this loop going forever. The return
        // value then counts only the frames that were merged.
        if (merged <= 0)
        {
            break;
        }
        done += merged;
    }
    return done;
}
