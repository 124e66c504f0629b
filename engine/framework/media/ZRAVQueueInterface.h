#pragma once

// The queue behind a pin: between the thread that produces media buffers
// and the unit that consumes them. Implemented by the threaded buffer queue
// and the audio ring buffer.

#include "ZRAVDuration.h"
#include "ZRAVResult.h"
#include "ZRAVTimestamp.h"

#include <cstdint>
#include <memory>

class ZRAVAudioBuffer;
class ZRAVMediaBuffer;
class ZRAVMediaFormatChangeDelegate;
struct ZRAVQueueStatistics;

class ZRAVQueueInterface
{
public:
    // Stops the queue and drops what it holds.
    virtual void Deinit() = 0;
    // Lets a waiting blocking AddBuffer give up.
    virtual void Unblock() = 0;
    virtual void Flush() = 0;
    virtual void SetMaxBuffers(int count) = 0;
    virtual int GetMaxBuffers() = 0;
    virtual int GetBufferCount() = 0;
    virtual void EnsureSize(int size) = 0;
    virtual int GetSize() = 0;
    // Buffers from the oldest on whose time stamps are timestamp or earlier.
    virtual int CountBuffersUpTo(const ZRAVTimestamp& timestamp) = 0;
    // Sum of their durations; -1 µs for an empty queue.
    virtual ZRAVDuration GetDurationUpTo(const ZRAVTimestamp& timestamp) = 0;
    virtual ZRAVResult AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer) = 0;
    // ErrNullPointer when out is null.
    virtual ZRAVResult PullBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVMediaBuffer>* out,
                                  bool remove) = 0;
    virtual ZRAVResult PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                       int64_t frameCount) = 0;
    virtual ZRAVResult PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                       const ZRAVDuration& duration) = 0;
    virtual ZRAVResult DropBuffersBefore(const ZRAVTimestamp& timestamp) = 0;
    // Ok for a record, ErrNullPointer without one.
    virtual ZRAVResult GetQueueStatistics(ZRAVQueueStatistics* statistics) = 0;
    virtual void SetFormatChangeDelegate(const std::weak_ptr<ZRAVMediaFormatChangeDelegate>& delegate) = 0;
    // Kept only; nothing observes a queue yet.
    virtual void SetQueueObserver(const std::weak_ptr<void>& observer) = 0;
    virtual void SetVerboseLogging(bool verbose) = 0;
    virtual void SetPreserveBuffer(bool preserve) = 0;
    virtual ~ZRAVQueueInterface() = default;
};
