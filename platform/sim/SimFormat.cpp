// Wave-format parsing and sample conversion of the simulated machine.

#include "SimInternal.h"

#include <cmath>
#include <cstring>

namespace mixora::platform
{

// Fills a local Fmt and copies it to out only after every check passes, so out is left untouched
// on any false return. Plain PCM, IEEE float, and the extensible form with one of those two
// subformats are the only tags accepted.
bool ParseFormat(const WAVEFORMATEX* format, Fmt& out)
{
    if (format == nullptr)
        return false;
    Fmt f;
    f.rate = format->nSamplesPerSec;
    f.channels = format->nChannels;
    f.bits = format->wBitsPerSample;
    switch (format->wFormatTag)
    {
    case WAVE_FORMAT_PCM:
        f.isFloat = false;
        break;
    case WAVE_FORMAT_IEEE_FLOAT:
        f.isFloat = true;
        break;
    case WAVE_FORMAT_EXTENSIBLE:
    {
        // The extensible header needs 22 bytes past the base struct for valid bits, channel mask
        // and subformat; a smaller cbSize means those fields are absent.
        if (format->cbSize < 22)
            return false;
        const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
        if (IsEqualGUID(ext->SubFormat, KSDATAFORMAT_SUBTYPE_PCM))
            f.isFloat = false;
        else if (IsEqualGUID(ext->SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT))
            f.isFloat = true;
        else
            return false;
        f.channelMask = ext->dwChannelMask;
        // Valid bits may be zero (unset), equal to the container size, or 24 inside a 32-bit
        // container; any other packing is refused.
        if (ext->Samples.wValidBitsPerSample != 0 && ext->Samples.wValidBitsPerSample != f.bits &&
            !(f.bits == 32 && ext->Samples.wValidBitsPerSample == 24))
            return false;
        break;
    }
    default:
        return false;
    }
    if (f.channels < 1 || f.channels > 8 || f.rate < 8000 || f.rate > 384000)
        return false;
    // Float data must be 32-bit; integer PCM may be 16, 24 or 32 bits.
    if (f.isFloat ? f.bits != 32 : (f.bits != 16 && f.bits != 24 && f.bits != 32))
        return false;
    // The header's own block alignment and byte rate must agree with Fmt::BlockAlign() and the
    // rate times it, so inconsistent headers are refused.
    if (format->nBlockAlign != f.BlockAlign() || format->nAvgBytesPerSec != f.rate * f.BlockAlign())
        return false;
    out = f;
    return true;
}

WAVEFORMATEXTENSIBLE MakeExtensible(const Fmt& fmt)
{
    WAVEFORMATEXTENSIBLE w{};
    w.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    w.Format.nChannels = static_cast<WORD>(fmt.channels);
    w.Format.nSamplesPerSec = fmt.rate;
    w.Format.wBitsPerSample = static_cast<WORD>(fmt.bits);
    w.Format.nBlockAlign = static_cast<WORD>(fmt.BlockAlign());
    w.Format.nAvgBytesPerSec = fmt.rate * fmt.BlockAlign();
    w.Format.cbSize = 22;
    w.Samples.wValidBitsPerSample = static_cast<WORD>(fmt.bits);
    DWORD mask = fmt.channelMask;
    // With no stored mask, mono and stereo get the standard speaker masks and wider layouts set
    // the lowest N bits, e.g. 6 channels gives 0x3F.
    if (mask == 0)
        mask = fmt.channels == 1 ? KSAUDIO_SPEAKER_MONO
                                 : (fmt.channels == 2 ? KSAUDIO_SPEAKER_STEREO : ((1u << fmt.channels) - 1));
    w.dwChannelMask = mask;
    w.SubFormat = fmt.isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    return w;
}

bool SameSampleLayout(const Fmt& a, const Fmt& b)
{
    // The channel mask is not compared, so formats differing only in speaker assignment count as
    // the same layout.
    return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits && a.isFloat == b.isFloat;
}

namespace
{

// Integer data is scaled to about [-1, 1); float data is passed through unscaled. Any bit depth
// other than 16 or 24 is read as a 32-bit integer.
float ReadSample(const Fmt& fmt, const uint8_t* p)
{
    if (fmt.isFloat)
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    switch (fmt.bits)
    {
    case 16:
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) / 32768.0f;
    }
    case 24:
    {
        // The three bytes go to the top of a 32-bit word so the sign lands in bit 31; dividing by
        // 256 then sign-extends, e.g. bytes 00 00 80 give -8388608 and so -1.0.
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                         static_cast<uint32_t>(p[2]) << 24);
        return static_cast<float>(v / 256) / 8388608.0f;
    }
    default:
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    }
}

void WriteSample(const Fmt& fmt, float value, uint8_t* p)
{
    if (fmt.isFloat)
    {
        std::memcpy(p, &value, 4);
        return;
    }
    // Integer output is clamped to [-1, 1], and the positive side is also capped one step below
    // full scale, so 1.0 writes 32767 in 16 bits rather than wrapping to -32768.
    const double v = std::fmax(-1.0, std::fmin(1.0, static_cast<double>(value)));
    switch (fmt.bits)
    {
    case 16:
    {
        const auto s = static_cast<int16_t>(std::lround(std::fmin(v * 32768.0, 32767.0)));
        std::memcpy(p, &s, 2);
        break;
    }
    case 24:
    {
        const auto s = static_cast<int32_t>(std::lround(std::fmin(v * 8388608.0, 8388607.0)));
        p[0] = static_cast<uint8_t>(s & 0xFF);
        p[1] = static_cast<uint8_t>((s >> 8) & 0xFF);
        p[2] = static_cast<uint8_t>((s >> 16) & 0xFF);
        break;
    }
    default:
    {
        const auto s = static_cast<int32_t>(std::llround(std::fmin(v * 2147483648.0, 2147483647.0)));
        std::memcpy(p, &s, 4);
        break;
    }
    }
}

} // namespace

// Converts interleaved frames into an interleaved float buffer of outChannels per frame; extra
// output channels are zero and source channels beyond outChannels are dropped. out must hold
// frames times outChannels floats.
void ToFloat(const Fmt& fmt, const uint8_t* data, uint32_t frames, float* out, uint32_t outChannels)
{
    const uint32_t bytes = fmt.bits / 8;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < outChannels; ++c)
            out[f * outChannels + c] = c < fmt.channels ? ReadSample(fmt, data + (f * fmt.channels + c) * bytes) : 0.0f;
}

// Writes fmt.channels per frame, using zero for channels the input lacks and ignoring input
// channels beyond fmt.channels.
void FromFloat(const Fmt& fmt, const float* in, uint32_t inChannels, uint32_t frames, uint8_t* data)
{
    const uint32_t bytes = fmt.bits / 8;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < fmt.channels; ++c)
            WriteSample(fmt, c < inChannels ? in[f * inChannels + c] : 0.0f, data + (f * fmt.channels + c) * bytes);
}

} // namespace mixora::platform
