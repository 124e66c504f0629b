/*
 * Implements the arithmetic of interleaved PCM formats: frame size from channel count and sample
 * type, and conversions between byte counts, durations and frame counts. Durations are whole
 * microseconds read through ZRAVDuration. Converting bytes to a duration truncates, while
 * converting a duration to frames rounds up, so a duration turned into bytes and back may come out
 * longer than it started. Large intermediates are computed in 128 bits and clamped to the int64_t
 * range. Equality compares every field, while IsMediaFormat compares only what decides whether
 * samples can be joined.
 */
#include "ZRAVAudioFormat.h"

#include "ZonMath.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
constexpr int64_t kMicrosecondsPerSecond = 1000000;

// Clamps a 128-bit intermediate to the int64_t range instead of letting the narrowing cast wrap.
int64_t Saturate(__int128 value)
{
    if (value > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (value < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int64_t Microseconds(const ZRAVDuration& duration)
{
    return duration.GetUSeconds();
}
} // namespace

ZRAVAudioFormat::ZRAVAudioFormat() : ZRAVAudioFormat(48000, 2, ZRAVAudioSampleType::Float, 0, false) {}

ZRAVAudioFormat::ZRAVAudioFormat(uint32_t sampleRate, uint32_t channels, ZRAVAudioSampleType sampleType,
                                 uint32_t channelMask)
    : ZRAVAudioFormat(sampleRate, channels, sampleType, channelMask, false)
{
}

ZRAVAudioFormat::ZRAVAudioFormat(uint32_t sampleRate, uint32_t channels, ZRAVAudioSampleType sampleType,
                                 uint32_t channelMask, bool flag)
    : m_sampleRate(sampleRate), m_channels(channels), m_channelMask(channelMask), m_sampleType(sampleType), m_flag(flag)
{
}

ZRAVAudioFormat::ZRAVAudioFormat(const ZRAVAudioFormat& other) = default;

ZRAVAudioFormat& ZRAVAudioFormat::operator=(const ZRAVAudioFormat& other) = default;

ZRAVAudioFormat::~ZRAVAudioFormat() = default;

uint32_t ZRAVAudioFormat::GetFrameSize() const
{
    // Unsigned arithmetic: stereo float gives 2 × 32 / 8 = 8 bytes and stereo 16-bit gives 4; an
    // unknown type has 0 bits and so gives 0.
    return m_channels * m_sampleType.GetBitsPerSample() / 8u;
}

ZRAVDuration ZRAVAudioFormat::GetDurationFromSize(int64_t bytes) const
{
    const uint32_t frameSize = GetFrameSize();
    // Guards both divisions below, so an empty or unknown format yields a zero duration rather
    // than a division by zero.
    if (frameSize == 0 || m_sampleRate == 0)
        return ZRAVDuration(0);
    // Truncating by the frame size and then by the rate equals truncating
    // once by their product (both are positive), so a byte count whose
    // product with a million fits 64 bits takes one 64-bit division; the
    // product of two 32-bit values always fits 64 unsigned bits.
    const uint64_t divisor = static_cast<uint64_t>(frameSize) * m_sampleRate;
    constexpr int64_t kNarrowLimit = std::numeric_limits<int64_t>::max() / kMicrosecondsPerSecond;
    // Example: 48000 Hz stereo float has divisor 384000, so 384000 bytes gives 384000 × 1000000 /
    // 384000 = 1000000 microseconds; the division truncates toward zero, for negative counts too.
    if (bytes >= -kNarrowLimit && bytes <= kNarrowLimit &&
        divisor <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return ZRAVDuration(bytes * kMicrosecondsPerSecond / static_cast<int64_t>(divisor));
    // Wide intermediate: a byte count times a million overflows 64 bits
    // long before the duration does.
    const __int128 scaled = static_cast<__int128>(bytes) * kMicrosecondsPerSecond;
    return ZRAVDuration(Saturate(scaled / frameSize / m_sampleRate));
}

int64_t ZRAVAudioFormat::GetFramesFromDuration(ZRAVDuration duration) const
{
    // Example: at 48000 Hz, 1001 microseconds is 48.048 frames, which is rounded up to 49.
    const double frames = std::ceil((m_sampleRate / 1000000.0) * static_cast<double>(Microseconds(duration)));
    return ZonMath_TruncateToInt64(frames);
}

int64_t ZRAVAudioFormat::GetSizeFromDuration(ZRAVDuration duration) const
{
    // Example: 49 frames at 8 bytes per frame gives 392 bytes; the product is widened before
    // multiplying and clamped afterwards.
    return Saturate(static_cast<__int128>(GetFramesFromDuration(duration)) * GetFrameSize());
}

bool ZRAVAudioFormat::IsMediaFormat(const std::shared_ptr<ZRAVMediaFormat>& other) const
{
    // The cast yields null for a null pointer or for a format of another kind, and either case
    // answers false.
    const auto* audio = dynamic_cast<const ZRAVAudioFormat*>(other.get());
    return audio != nullptr && audio->m_sampleRate == m_sampleRate && audio->m_channels == m_channels &&
           audio->m_sampleType == m_sampleType;
}

bool ZRAVAudioFormat::operator==(const ZRAVAudioFormat& other) const
{
    return m_sampleRate == other.m_sampleRate && m_channels == other.m_channels && m_sampleType == other.m_sampleType &&
           m_channelMask == other.m_channelMask && m_flag == other.m_flag;
}

bool ZRAVAudioFormat::operator!=(const ZRAVAudioFormat& other) const
{
    return !(*this == other);
}

bool ZRAVAudioFormat::IsValid() const
{
    return m_sampleRate != 0 && m_channels != 0 && m_sampleType.GetCode() > 0;
}

std::string ZRAVAudioFormat::ToString() const
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%2.1f, %d ch, %s", m_sampleRate / 1000.0, static_cast<int>(m_channels),
                  m_sampleType.ToString());
    return std::string(buffer);
}

SoundSampleType ZRAVAudioFormat::ToSoundSampleType(ZRAVAudioSampleType sampleType)
{
    switch (sampleType.GetCode())
    {
    case ZRAVAudioSampleType::Int16:
        return kSampleInt16;
    case ZRAVAudioSampleType::Float:
        return kSampleFloat;
    default:
        return kSampleNone;
    }
}
