#pragma once

// Interleaved PCM audio: rate, channels, speaker mask and sample type.
// Exported: the program builds its own constant formats.

#include <cstdint>
#include <memory>
#include <string>

#include "MixoraExport.h"
#include "SoundSampleType.h"
#include "ZRAVAudioSampleType.h"
#include "ZRAVDuration.h"
#include "ZRAVMediaFormat.h"

class MIXORA_API ZRAVAudioFormat : public ZRAVMediaFormat
{
public:
    // 48000 Hz, 2 channels, mask 0, float.
    ZRAVAudioFormat();
    // Note the order: the sample type comes before the channel mask.
    ZRAVAudioFormat(uint32_t sampleRate, uint32_t channels, ZRAVAudioSampleType sampleType, uint32_t channelMask);
    ZRAVAudioFormat(uint32_t sampleRate, uint32_t channels, ZRAVAudioSampleType sampleType, uint32_t channelMask,
                    bool flag);
    ZRAVAudioFormat(const ZRAVAudioFormat& other);
    ZRAVAudioFormat& operator=(const ZRAVAudioFormat& other);
    ~ZRAVAudioFormat() override;

    // Bytes per frame: channels × bits per sample / 8; 0 for an unknown type.
    uint32_t GetFrameSize() const;
    // Whole microseconds that a byte count plays; 0 when frame size or rate
    // is 0.
    ZRAVDuration GetDurationFromSize(int64_t bytes) const;
    // Frames that a duration needs, rounded up.
    int64_t GetFramesFromDuration(ZRAVDuration duration) const;
    // Bytes of the frames that a duration needs; always whole frames.
    int64_t GetSizeFromDuration(ZRAVDuration duration) const;

    // Same rate, channel count and sample type (mask and flag not compared):
    // buffers of the two formats can be joined without conversion.
    bool IsMediaFormat(const std::shared_ptr<ZRAVMediaFormat>& other) const override;

    // All fields, the flag included.
    bool operator==(const ZRAVAudioFormat& other) const;
    bool operator!=(const ZRAVAudioFormat& other) const;

    // Rate not 0, channels not 0, sample type known.
    bool IsValid() const;

    // "48.0, 2 ch, float"
    std::string ToString() const;

    // The sample-format conversion code of a sample type: 16-bit integer and
    // float; anything else gives none.
    static SoundSampleType ToSoundSampleType(ZRAVAudioSampleType sampleType);

    uint32_t GetSampleRate() const { return m_sampleRate; }
    uint32_t GetNumChannels() const { return m_channels; }
    uint32_t GetChannelMask() const { return m_channelMask; }
    ZRAVAudioSampleType GetSampleType() const { return m_sampleType; }
    bool GetFlag() const { return m_flag; }

    void SetSampleRate(uint32_t sampleRate) { m_sampleRate = sampleRate; }
    void SetNumChannels(uint32_t channels) { m_channels = channels; }
    void SetChannelMask(uint32_t channelMask) { m_channelMask = channelMask; }
    void SetSampleType(ZRAVAudioSampleType sampleType) { m_sampleType = sampleType; }

private:
    uint32_t m_sampleRate;
    uint32_t m_channels;
    uint32_t m_channelMask;
    ZRAVAudioSampleType m_sampleType;
    bool m_flag;
};
