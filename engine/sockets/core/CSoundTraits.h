#pragma once

// What makes frames audio: the sample type code (the codes of the sample
// converters, SoundSampleType), the channel count and the rate. A frame is
// one sample of every channel, interleaved.

#include <cstdint>

class CSoundTraits
{
public:
    CSoundTraits() = default;
    CSoundTraits(uint32_t type, int32_t channelCount, int32_t frameRate)
        : sampleType(type), channels(channelCount), rate(frameRate)
    {
    }
    CSoundTraits(const CSoundTraits&) = default;
    CSoundTraits& operator=(const CSoundTraits&) = default;
    virtual ~CSoundTraits();

    // Inside a socket the setters of type and channels also recompute the
    // socket's bytes per frame; the rate setter only stores the rate.
    virtual uint32_t SetSampleType(const uint32_t& type);
    virtual void SetChannels(int32_t channelCount);
    virtual void SetRate(int32_t frameRate);

    uint32_t GetSampleType() const { return sampleType; }
    int32_t GetChannels() const { return channels; }
    int32_t GetRate() const { return rate; }
    const CSoundTraits& GetSoundTraits() const { return *this; }
    // Bytes per sample of the type (0 for codes 0 and above 26) times the
    // channel count.
    int32_t GetBytesPerFrame() const { return BytesPerFrame(sampleType, channels); }
    static int32_t BytesPerFrame(uint32_t type, int32_t channelCount);

    bool SameAs(const CSoundTraits& other) const
    {
        return sampleType == other.sampleType && channels == other.channels && rate == other.rate;
    }

    uint32_t sampleType = 0;
    int32_t channels = 0;
    int32_t rate = 0;
};
