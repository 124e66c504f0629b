#pragma once

// Small sockets for the socket library's tests: a pull socket whose frame at
// stream position p holds the int32 value p (optionally with a known
// length, a limit on what it delivers in total and a time-stamp tag per
// read), a push socket that records what it is given, and an error handler
// that counts its calls. Header only; every definition is internal to the
// test that includes it.

#include "CBitstreamTag.h"
#include "CDataErrorHandler.h"
#include "CDataSocket.h"
#include "CSoundSocket.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

struct ReadRecord
{
    int64_t position;
    int64_t frames;
};

// Base is CDataPullSocket (constructed from bytes per frame) or
// CSoundPullSocket (constructed from sound traits); frames are int32.
template <class Base>
class TCountingSource : public Base
{
public:
    template <class... Args>
    explicit TCountingSource(Args&&... args) : Base(std::forward<Args>(args)...)
    {
    }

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
        if (request.data.data != nullptr)
        {
            int32_t* out = reinterpret_cast<int32_t*>(request.data.data);
            for (int64_t i = 0; i < n; ++i)
            {
                out[i] = static_cast<int32_t>(cursor + i);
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
        if (failWith != 0)
        {
            request.SetResult(failWith, n);
        }
        else
        {
            request.SetResult(0, n);
        }
        return request.Complete();
    }

    int64_t DoGetLength() override { return length >= 0 ? length : kPositionNone; }

    int64_t cursor = 0;
    int64_t length = -1;
    int64_t limit = INT64_MAX;
    int64_t delivered = 0;
    int32_t failWith = 0;
    bool tagEveryRead = false;
    std::vector<ReadRecord> reads;
};

using CCountingPullSocket = TCountingSource<CDataPullSocket>;
using CSoundCountingPullSocket = TCountingSource<CSoundPullSocket>;

// Records the int32 frames written into it; accepts at most `room` frames in
// total.
template <class Base>
class TRecordingSink : public Base
{
public:
    template <class... Args>
    explicit TRecordingSink(Args&&... args) : Base(std::forward<Args>(args)...)
    {
    }

    int64_t DoWrite(CDataRequest& request) override
    {
        writes.push_back({request.position, request.frames});
        const int64_t n = std::min(std::max<int64_t>(request.frames, 0), std::max<int64_t>(room - Taken(), 0));
        const int32_t* in = reinterpret_cast<const int32_t*>(request.data.data);
        for (int64_t i = 0; in != nullptr && i < n; ++i)
        {
            values.push_back(in[i]);
        }
        request.SetResult(failWith != 0 ? failWith : 0, n);
        return request.Complete();
    }

    int32_t DoFlush(void*) override
    {
        ++flushes;
        return 0;
    }

    int64_t Taken() const { return static_cast<int64_t>(values.size()); }

    int64_t room = INT64_MAX;
    int32_t failWith = 0;
    int flushes = 0;
    std::vector<int32_t> values;
    std::vector<ReadRecord> writes;
};

using CRecordingPushSocket = TRecordingSink<CDataPushSocket>;
using CSoundRecordingPushSocket = TRecordingSink<CSoundPushSocket>;

class CCountingErrorHandler : public CDataErrorHandler
{
public:
    void HandleError(int32_t status, void* argument) override
    {
        ++calls;
        lastStatus = status;
        lastArgument = argument;
    }

    int calls = 0;
    int32_t lastStatus = 0;
    void* lastArgument = reinterpret_cast<void*>(1);
};

// The int32 values 0, 1, 2, ... n - 1 shifted by first.
inline std::vector<int32_t> Sequence(int32_t first, int32_t count)
{
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        values[static_cast<size_t>(i)] = first + i;
    }
    return values;
}

inline CDataTraits Int32Traits()
{
    CDataTraits traits;
    traits.bytesPerFrame = 4;
    return traits;
}

inline CFramePointer PointerTo(std::vector<int32_t>& frames)
{
    return CFramePointer(Int32Traits(), frames.data());
}

// Mono int32 sound traits.
inline CSoundTraits MonoInt32(int32_t rate = 48000)
{
    return CSoundTraits(5, 1, rate);
}

} // namespace
