#pragma once

// The queue of an input pin in ring-buffer pull mode: producers add audio
// buffers of whatever size their device delivers, the consumer pulls buffers
// of exactly the duration it needs. The PCM bytes go through a byte ring;
// the queue keeps the time stamp of the oldest unread byte (read time) and
// of the end of the newest written byte (write time).
//
// One producer adds (the capture thread that feeds the converter), one
// consumer pulls and drops (the render thread), and the two never wait for
// each other: the producer's side is guarded by the producer mutex, the
// consumer's by the consumer mutex, and bytes pass between them through the
// byte ring's lock-free producer and consumer operations. Whatever moves
// both sides (the first buffer after a start, an overrun, a new format,
// silence filled in by a drop, a flush, the set-up calls) takes both
// mutexes, the producer's first. A buffer in a new format restarts the ring
// in that format: audio still waiting in the old format is given up rather
// than read in the new one.

#include "CZonRingBuffer.h"
#include "ZRAVQueueInterface.h"
#include "ZonThreadMutex.h"

#include <atomic>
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
    // The same pull into the caller's memory (room for frameCount frames)
    // instead of a new buffer: the same results and log lines; on success
    // and on a short read, format holds the ring's format object (an audio
    // format), timestamp the time stamp and bytesRead the bytes the pulled
    // buffer would hold. format is assigned only when it holds another
    // object than the ring's, so a caller that keeps it from pull to pull
    // copies nothing, and a changed object is told by its address.
    ZRAVResult PullAudioInto(void* destination, int64_t frameCount, std::shared_ptr<ZRAVMediaFormat>& format,
                             ZRAVTimestamp& timestamp, int64_t& bytesRead);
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
    // Both mutexes, the producer's first.
    class BothSides
    {
    public:
        explicit BothSides(ZRAVRingBuffer& ring) : m_producer(ring.m_producerMutex), m_consumer(ring.m_consumerMutex) {}

    private:
        CZonThreadMutexLock m_producer;
        CZonThreadMutexLock m_consumer;
    };
    enum FormatState
    {
        kNoFormat = 0,
        kAudioFormat = 1,
        kOtherFormat = 2,
    };

    std::shared_ptr<ZRAVAudioFormat> AudioFormat() const;
    // Takes the format of buffer; call with both mutexes held.
    ZRAVResult ChangeFormat(const std::shared_ptr<ZRAVMediaBuffer>& buffer);
    // The pull of frameCount frames into destination (consumer mutex held);
    // the checks and log lines of PullAudioBuffer by frames. makeBuffer
    // makes the destination once the checks passed.
    template <class MakeDestination>
    ZRAVResult Pull(int64_t frameCount, MakeDestination makeDestination, std::shared_ptr<ZRAVMediaFormat>* formatOut,
                    ZRAVTimestamp& timestamp, int64_t& bytesRead);
    // The duration of a read of bytes in the ring's audio format; worked
    // out again only for another count or format. Consumer mutex held.
    ZRAVDuration ReadDurationLocked(const ZRAVAudioFormat& format, int64_t bytes);
    // DropBuffersBefore with the consumer mutex held; bothHeld when the
    // producer mutex is held as well. needBoth asks the caller to call
    // again with both held (silence has to be filled in).
    ZRAVResult DropLocked(const ZRAVTimestamp& timestamp, bool bothHeld, bool& needBoth);

    CZonRingBuffer m_bytes;
    // Guards the producer's side: AddBuffer. Each side's mutex has a cache
    // line of its own, so the two threads do not pull one line to and fro.
    alignas(64) CZonThreadMutex m_producerMutex;
    // Guards the consumer's side: pulls and drops. Taken after the
    // producer mutex where both are taken.
    alignas(64) CZonThreadMutex m_consumerMutex;
    // Written with both mutexes held; read under either.
    std::shared_ptr<ZRAVMediaFormat> m_format;
    std::atomic<int> m_formatState{kNoFormat};
    // The last read's byte count and its duration in m_format (-1: none);
    // used under the consumer mutex, forgotten wherever m_format changes.
    int64_t m_readBytes = -1;
    ZRAVDuration m_readDuration;
    std::atomic<int64_t> m_writeTime{-1};
    std::atomic<int64_t> m_readTime{-1};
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
