#pragma once

// Sound sockets for the adaptation tests: a pull socket that delivers a
// known pattern of int16 or float samples (frame p, channel c holds
// PatternValue(p, c)), optionally with a known length, a limit on what it
// delivers and a time-stamp tag per read, and a push socket that keeps the
// raw bytes written into it. Header only; every definition is internal to
// the test that includes it.

#include "CBitstreamTag.h"
#include "CSoundSocket.h"
#include "SocketResults.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

struct TransferRecord
{
    int64_t position;
    int64_t frames;
};

// The int16 pattern value of frame p, channel c; as float it is the same
// value / 32768, so an int16 and a float pattern source carry one signal.
inline int16_t PatternValue(int64_t p, int32_t c)
{
    return static_cast<int16_t>(((p * 8 + c) % 20000) - 10000);
}

inline float PatternFloat(int64_t p, int32_t c)
{
    return static_cast<float>(PatternValue(p, c)) / 32768.0f;
}

class CPatternSource : public CSoundPullSocket
{
public:
    explicit CPatternSource(const CSoundTraits& traits) : CSoundPullSocket(traits) {}

    int64_t DoRead(CDataRequest& request) override
    {
        if (request.position != kPositionNone)
        {
            cursor = request.position;
        }
        reads.push_back({cursor, request.frames});
        int64_t n = std::max<int64_t>(request.frames, 0);
        if (length >= 0)
        {
            n = std::max<int64_t>(std::min(n, length - cursor), 0);
        }
        n = std::min(n, std::max<int64_t>(limit - delivered, 0));
        uint8_t* out = request.data.data;
        const int32_t channels = GetChannels();
        for (int64_t f = 0; out != nullptr && f < n; ++f)
        {
            for (int32_t c = 0; c < channels; ++c)
            {
                const int64_t p = cursor + f;
                if (GetSampleType() == 6)
                {
                    reinterpret_cast<float*>(out)[f * channels + c] = PatternFloat(p, c);
                }
                else if (GetSampleType() == 2)
                {
                    reinterpret_cast<int16_t*>(out)[f * channels + c] = PatternValue(p, c);
                }
                else if (GetSampleType() == 5)
                {
                    reinterpret_cast<int32_t*>(out)[f * channels + c] = static_cast<int32_t>(p * 8 + c);
                }
            }
        }
        if (tagEveryRead && n > 0)
        {
            CSidebandEntry entry;
            entry.tag = new CBitstreamTagPTS(cursor * 10, cursor * 10);
            entry.position = cursor;
            request.destination->Add(entry);
        }
        cursor += n;
        delivered += n;
        request.SetResult(failWith != 0 ? failWith : 0, n);
        return request.Complete();
    }

    int64_t DoGetLength() override { return length >= 0 ? length : kPositionNone; }

    int64_t cursor = 0;
    int64_t length = -1;
    int64_t limit = INT64_MAX;
    int64_t delivered = 0;
    int32_t failWith = 0;
    bool tagEveryRead = false;
    std::vector<TransferRecord> reads;
};

// Keeps the bytes written; takes at most room frames in total.
class CByteSink : public CSoundPushSocket
{
public:
    explicit CByteSink(const CSoundTraits& traits) : CSoundPushSocket(traits) {}

    int64_t DoWrite(CDataRequest& request) override
    {
        writes.push_back({request.position, request.frames});
        const int64_t n = std::min(std::max<int64_t>(request.frames, 0), std::max<int64_t>(room - frames, 0));
        if (request.data.data != nullptr)
        {
            bytes.insert(bytes.end(), request.data.data, request.data.data + n * bytesPerFrame);
        }
        if (request.destination != nullptr)
        {
            for (int32_t i = 0; i < request.destination->GetCount(); ++i)
            {
                tagPositions.push_back(request.destination->GetAt(i).position);
            }
        }
        frames += n;
        request.SetResult(failWith != 0 ? failWith : 0, n);
        return request.Complete();
    }

    int32_t DoFlush(void*) override
    {
        ++flushes;
        return 0;
    }

    template <class T>
    std::vector<T> Samples() const
    {
        std::vector<T> values(bytes.size() / sizeof(T));
        if (!values.empty())
        {
            std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        }
        return values;
    }

    int64_t frames = 0;
    int64_t room = INT64_MAX;
    int32_t failWith = 0;
    int flushes = 0;
    std::vector<uint8_t> bytes;
    std::vector<int64_t> tagPositions;
    std::vector<TransferRecord> writes;
};

inline CFramePointer FramesOf(void* data, int32_t bytesPerFrame)
{
    CDataTraits traits;
    traits.bytesPerFrame = bytesPerFrame;
    return CFramePointer(traits, data);
}

} // namespace
