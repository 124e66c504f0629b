#pragma once

// The queue of an input pin in ring-buffer pull mode: producers add audio
// buffers of whatever size their device delivers, the consumer pulls buffers
// of exactly the duration it needs. The PCM bytes go through a byte ring;
// the queue keeps the time stamp of the oldest unread byte (read time) and
// of the end of the newest written byte (write time).
//
// Producers add on their threads, the consumer pulls and drops on its own;
// all state changes happen under the queue's recursive mutex. A buffer in a
// new format restarts the ring in that format: audio still waiting in the
// old format is given up rather than read in the new one.

#include "CZonRingBuffer.h"
#include "ZRAVQueueInterface.h"
#include "ZonThreadMutex.h"

#include <cstdint>
#include <memory>
#include <string>

class ZRAVAudioFormat;
class ZRAVMediaFormat;
class ZRAVMediaFormatChangeDelegate;
class ZRAVThrottledLog;

class ZRAVRingBuffer : public ZRAVQueueInterface
{
public:
    // The byte capacity a pin gives its ring.
    static constexpr int kDefaultSize = 4194304;

    explicit ZRAVRingBuffer(const std::string& name);
    ~ZRAVRingBuffer() override;

    // Makes both times unknown; the bytes stay.
    virtual ZRAVResult Start();

    // Frees the bytes and forgets format and times.
    void Deinit() override;
    void Unblock() override {}
    // Empties the bytes and makes both times unknown; the format stays.
    void Flush() override;
    void SetMaxBuffers(int /*count*/) override {}
    int GetMaxBuffers() override { return 0; }
    int GetBufferCount() override { return 0; }
    // Re-creates the bytes (empty, zeroed) with capacity size unless at
    // least size bytes are waiting.
    void EnsureSize(int size) override;
    // The bytes waiting.
    int GetSize() override;
    int CountBuffersUpTo(const ZRAVTimestamp& /*timestamp*/) override { return 0; }
    ZRAVDuration GetDurationUpTo(const ZRAVTimestamp& /*timestamp*/) override { return ZRAVDuration(0); }
    ZRAVResult AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
    ZRAVResult PullBuffer(const ZRAVTimestamp& /*timestamp*/, std::shared_ptr<ZRAVMediaBuffer>* /*out*/,
                          bool /*remove*/) override
    {
        return ZRAVResult::ErrNotImplemented;
    }
    // A new buffer of exactly frameCount frames from the read time on; the
    // time stamp argument is ignored.
    ZRAVResult PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                               int64_t frameCount) override;
    ZRAVResult PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                               const ZRAVDuration& duration) override;
    // Makes the read time catch up with timestamp.
    ZRAVResult DropBuffersBefore(const ZRAVTimestamp& timestamp) override;
    ZRAVResult GetQueueStatistics(ZRAVQueueStatistics* statistics) override;
    void SetFormatChangeDelegate(const std::weak_ptr<ZRAVMediaFormatChangeDelegate>& delegate) override;
    void SetQueueObserver(const std::weak_ptr<void>& /*observer*/) override {}
    void SetVerboseLogging(bool verbose) override;
    void SetPreserveBuffer(bool preserve) override;

    // Re-establishes a latency of duration between read and write time by
    // filling the emptied ring with silence.
    ZRAVResult MoveReadPointer(const ZRAVDuration& duration);

    // For diagnostics and tests.
    ZRAVTimestamp GetReadTime();
    ZRAVTimestamp GetWriteTime();
    std::shared_ptr<ZRAVMediaFormat> GetFormat();
    bool IsDiscardingHalf();
    const std::string& GetName() const { return m_name; }

private:
    std::shared_ptr<ZRAVAudioFormat> AudioFormat() const;
    // Takes the format of buffer; call with m_mutex held.
    ZRAVResult ChangeFormat(const std::shared_ptr<ZRAVMediaBuffer>& buffer);

    CZonRingBuffer m_bytes;
    CZonThreadMutex m_mutex;
    std::shared_ptr<ZRAVMediaFormat> m_format;
    ZRAVTimestamp m_writeTime;
    ZRAVTimestamp m_readTime;
    std::weak_ptr<ZRAVMediaFormatChangeDelegate> m_formatChangeDelegate;
    std::string m_name;
    bool m_verbose = false;
    std::unique_ptr<ZRAVThrottledLog> m_notEnoughDataLog;
    std::unique_ptr<ZRAVThrottledLog> m_droppedLog;
    std::unique_ptr<ZRAVThrottledLog> m_dropShortLog;
    std::unique_ptr<ZRAVThrottledLog> m_overwriteLog;
    bool m_preserve = false;
    bool m_discardHalf = false;
};
