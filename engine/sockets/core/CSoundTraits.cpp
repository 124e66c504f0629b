/*
 * Stores the sound traits and derives the bytes of one frame from the sample type and the channel
 * count.
 */
#include "CSoundTraits.h"

#include "SoundSampleType.h"

#include <limits>

CSoundTraits::~CSoundTraits() = default;

uint32_t CSoundTraits::SetSampleType(const uint32_t& type)
{
    sampleType = type;
    return sampleType;
}

void CSoundTraits::SetChannels(int32_t channelCount)
{
    channels = channelCount;
}

void CSoundTraits::SetRate(int32_t frameRate)
{
    rate = frameRate;
}

int32_t CSoundTraits::BytesPerFrame(uint32_t type, int32_t channelCount)
{
    // Codes above 27 never reach BytesPerSample and count as 0 bytes.
    const int32_t bytes = type > 27u ? 0 : BytesPerSample(static_cast<SoundSampleType>(type));
    if (channelCount <= 0 || bytes == 0)
    {
        return 0;
    }
    // No frame of this library is larger than an int32 can count.
    if (channelCount > std::numeric_limits<int32_t>::max() / bytes)
    {
        return 0;
    }
    return bytes * channelCount;
}
