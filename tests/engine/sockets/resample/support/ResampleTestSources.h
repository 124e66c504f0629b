#pragma once

// Sockets and helpers of the sample-rate converter tests: a float or int16
// pull source whose frame p holds f(p, channel) (optionally finite), a
// float push sink that keeps everything written into it with the write
// sizes, and a direct reference of one exact output frame computed from the
// coefficient table. Header only; everything is internal to the test.

#include "CBitstreamTag.h"
#include "CSoundSocket.h"
#include "ResampleGeometry.h"
#include "TResamplingFilterCoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace resampletest
{
namespace
{

using SampleFunction = std::function<double(int64_t position, int32_t channel)>;

inline SampleFunction Constant(double value)
{
    return [value](int64_t, int32_t) { return value; };
}

inline SampleFunction Sine(double frequency, double rate, double amplitude)
{
    return [=](int64_t p, int32_t ch) {
        return amplitude * std::sin(2.0 * 3.141592653589793 * frequency * static_cast<double>(p) / rate + ch * 0.5);
    };
}

// Frame p of the stream holds f(p, ch) for 0 <= p < length (length < 0: no
// end); positions before 0 are not served (the converters never ask).
class CFunctionSource : public CSoundPullSocket
{
public:
    CFunctionSource(uint32_t type, int32_t channels, int32_t rate, SampleFunction function, int64_t length = -1,
                    bool reportLength = false)
        : CSoundPullSocket(CSoundTraits(type, channels, rate)),
          m_function(std::move(function)),
          m_length(length),
          m_reportLength(reportLength)
    {
    }

    int64_t DoRead(CDataRequest& request) override
    {
        const int64_t position = request.position != kPositionNone ? request.position : cursor;
        reads.push_back(position);
        int64_t n = std::max<int64_t>(request.frames, 0);
        if (m_length >= 0)
        {
            n = std::max<int64_t>(std::min(n, m_length - position), 0);
        }
        const int32_t channels = GetChannels();
        for (int64_t i = 0; i < n; ++i)
        {
            for (int32_t ch = 0; ch < channels; ++ch)
            {
                const double v = m_function(position + i, ch);
                const int64_t index = i * channels + ch;
                if (GetSampleType() == 6)
                {
                    reinterpret_cast<float*>(request.data.data)[index] = static_cast<float>(v);
                }
                else if (GetSampleType() == 2)
                {
                    reinterpret_cast<int16_t*>(request.data.data)[index] =
                        static_cast<int16_t>(std::lround(std::max(-1.0, std::min(v, 32767.0 / 32768.0)) * 32768.0));
                }
                else
                {
                    reinterpret_cast<int32_t*>(request.data.data)[index] =
                        static_cast<int32_t>(std::llround(std::max(-1.0, std::min(v, 0.999999999)) * 2147483648.0));
                }
            }
        }
        for (int64_t tag : tagPositions)
        {
            if (tag >= position && tag < position + n)
            {
                CSidebandEntry entry;
                entry.tag = new CBitstreamTagPTS(tag * 10, tag * 10);
                entry.position = tag;
                request.destination->Add(entry);
            }
        }
        cursor = position + n;
        request.SetResult(0, n);
        return request.Complete();
    }

    int64_t DoGetLength() override { return m_reportLength && m_length >= 0 ? m_length : kPositionNone; }

    int64_t cursor = 0;
    std::vector<int64_t> reads;
    // A time-stamp tag is delivered with each of these frames.
    std::vector<int64_t> tagPositions;

private:
    SampleFunction m_function;
    int64_t m_length;
    bool m_reportLength;
};

// Keeps every float frame written, with the size and position of each write.
class CFloatSink : public CSoundPushSocket
{
public:
    CFloatSink(int32_t channels, int32_t rate, uint32_t type = 6)
        : CSoundPushSocket(CSoundTraits(type, channels, rate))
    {
    }

    int64_t DoWrite(CDataRequest& request) override
    {
        writes.push_back(request.frames);
        positions.push_back(request.position);
        const int64_t n = std::max<int64_t>(request.frames, 0);
        const int32_t channels = GetChannels();
        for (int64_t i = 0; i < n * channels; ++i)
        {
            if (GetSampleType() == 6)
            {
                samples.push_back(reinterpret_cast<const float*>(request.data.data)[i]);
            }
            else
            {
                samples.push_back(static_cast<float>(reinterpret_cast<const int16_t*>(request.data.data)[i]) /
                                  32768.0f);
            }
        }
        tags += request.destination != nullptr ? request.destination->GetCount() : 0;
        request.SetResult(0, n);
        return request.Complete();
    }

    int32_t DoFlush(void*) override { return 0; }

    int64_t Frames() const { return static_cast<int64_t>(samples.size()) / GetChannels(); }

    std::vector<float> samples;
    std::vector<int64_t> writes;
    std::vector<int64_t> positions;
    int32_t tags = 0;
};

// Output k of an exact converter computed straight from the table in double:
// sum over j of f(window start + j) x row[phase][j], with silence outside
// [0, length).
template <class T>
double ReferenceOutput(const TResamplingFilterCoefficients<T>& table, const SampleFunction& f, int64_t k,
                       int32_t channel, int64_t length = -1)
{
    const ResamplePlace place = ResamplePlaceOf(k, table);
    const int64_t start = place.frame - (table.N - 1) / 2;
    const T* row = table.GetRow(place.phase);
    double sum = 0.0;
    for (int32_t j = 0; j < table.N; ++j)
    {
        const int64_t p = start + j;
        if (p < 0 || (length >= 0 && p >= length))
        {
            continue;
        }
        sum += static_cast<double>(static_cast<float>(f(p, channel))) * static_cast<double>(row[j]);
    }
    return sum;
}

// Reads frames float frames at position (kPositionNone: none) from a
// converter; returns the interleaved samples actually delivered.
inline std::vector<float> ReadFloats(CSoundPullSocket& socket, int64_t position, int64_t frames,
                                     int32_t* status = nullptr, int64_t* done = nullptr)
{
    std::vector<float> out(static_cast<size_t>(frames * socket.GetChannels()), -99.0f);
    CDataRequest request(frames, CFramePointer(socket.GetDataTraits(), out.data()), position);
    const int64_t n = socket.Read(request);
    if (status != nullptr)
    {
        *status = request.status;
    }
    if (done != nullptr)
    {
        *done = n;
    }
    out.resize(static_cast<size_t>(std::max<int64_t>(n, 0) * socket.GetChannels()));
    return out;
}

} // namespace
} // namespace resampletest
