#pragma once

// Helpers of the conversion tests: byte strings, one-shot conversions and
// filters that record or count.

#include "CSampleFunnel.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace FunnelTest
{

using Bytes = std::vector<uint8_t>;

// "7F FF" -> {0x7F, 0xFF}
inline Bytes H(const char* hex)
{
    Bytes out;
    std::istringstream in(hex);
    unsigned v;
    while (in >> std::hex >> v)
    {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// The low n bytes of value, least significant first.
inline Bytes L(int64_t value, int n)
{
    Bytes out(n);
    for (int i = 0; i < n; ++i)
    {
        out[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    }
    return out;
}

inline Bytes OfDouble(double d)
{
    Bytes out(8);
    std::memcpy(out.data(), &d, 8);
    return out;
}

inline Bytes OfFloat(float f)
{
    Bytes out(4);
    std::memcpy(out.data(), &f, 4);
    return out;
}

inline std::string Hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (uint8_t v : b)
    {
        std::snprintf(buf, sizeof(buf), "%02X ", v);
        s += buf;
    }
    return s;
}

// Returns its argument: the identity filter.
class IdentityFilter : public CSampleFunnel::Filter
{
public:
    double FilterSample(double x) override
    {
        ++calls;
        return x;
    }
    int calls = 0;
};

// Records every value it is given; returns it scaled by gain.
class RecordingFilter : public CSampleFunnel::Filter
{
public:
    explicit RecordingFilter(double g = 1.0) : gain(g) {}
    double FilterSample(double x) override
    {
        seen.push_back(x);
        return x * gain;
    }
    double gain;
    std::vector<double> seen;
};

inline std::unique_ptr<CSampleFunnel> Make(int src, int dst, const CCountedPtr<CSampleFunnel::Filter>& filter = {},
                                           int32_t channels = 1)
{
    const SoundSampleType s = static_cast<SoundSampleType>(src);
    const SoundSampleType d = static_cast<SoundSampleType>(dst);
    return std::unique_ptr<CSampleFunnel>(CSampleFunnel::Create(s, d, channels, filter));
}

// Converts the samples in `in` (whole samples of src) and returns the
// destination bytes.
inline Bytes ConvertSamples(int src, int dst, const Bytes& in, int srcBytes, int dstBytes,
                            const CCountedPtr<CSampleFunnel::Filter>& filter = {})
{
    auto funnel = Make(src, dst, filter);
    const int count = static_cast<int>(in.size()) / srcBytes;
    Bytes out(static_cast<size_t>(count) * dstBytes, 0xCD);
    if (funnel)
    {
        funnel->Convert(out.data(), in.data(), count);
    }
    return out;
}

} // namespace FunnelTest
