#pragma once

// A bounded first-in-first-out list of media buffers behind a pin. By its
// options it hands each buffer straight through (passthrough), delivers it
// from a worker thread of its own (threaded), or keeps it until the
// consumer pulls it (pull); blocking makes a full queue slow the producer
// down instead of dropping a buffer.
//
// Producers call AddBuffer on their own threads; the worker (or the pulling
// consumer) takes buffers out; the pin's owner calls the control operations.
// Delivery runs outside the queue's mutex, so a delegate may add to any
// queue, this one included.

#include "ZRAVBufferRing.h"
#include "ZRAVQueueInterface.h"
#include "ZonThreadMutex.h"
#include "ZonThreadSafeObject.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>

#include "CZonThread.h"

class ZRAVMediaBufferDelegate;
class ZRAVThrottledLog;

class ZRAVThreadedBufferQueue : public ZRAVQueueInterface
{
public:
    // Option bits of the constructor.
    static constexpr int kPassthrough = 1;
    static constexpr int kThreaded = 2;
    static constexpr int kPull = 4;
    static constexpr int kBlocking = 8;

    // A blocking AddBuffer gives up after this long without room.
    static constexpr int64_t kBlockingTimeoutUs = 5000000;
    static constexpr int32_t kStopTimeoutMs = 10000;

    ZRAVThreadedBufferQueue(const std::string& name, int options, int maxBuffers, int byteCapacity);
    ~ZRAVThreadedBufferQueue() override;

    // Keeps the delegate (weakly), clears the stop flag and, unless the
    // queue is passthrough or pull, starts the worker "TBQ - <name>".
    ZRAVResult Init(const std::shared_ptr<ZRAVMediaBufferDelegate>& delegate);

    void Deinit() override;
    void Unblock() override;
    void Flush() override;
    void SetMaxBuffers(int count) override;
    int GetMaxBuffers() override;
    int GetBufferCount() override;
    void EnsureSize(int size) override;
    int GetSize() override;
    int CountBuffersUpTo(const ZRAVTimestamp& timestamp) override;
    ZRAVDuration GetDurationUpTo(const ZRAVTimestamp& timestamp) override;
    ZRAVResult AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer) override;
    ZRAVResult PullBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVMediaBuffer>* out, bool remove) override;
    // Not served by this queue: ErrNotImplemented.
    ZRAVResult PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                               int64_t frameCount) override;
    // The oldest buffer when its duration equals duration.
    ZRAVResult PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                               const ZRAVDuration& duration) override;
    ZRAVResult DropBuffersBefore(const ZRAVTimestamp& timestamp) override;
    ZRAVResult GetQueueStatistics(ZRAVQueueStatistics* statistics) override;
    void SetFormatChangeDelegate(const std::weak_ptr<ZRAVMediaFormatChangeDelegate>& delegate) override;
    void SetQueueObserver(const std::weak_ptr<void>& observer) override;
    void SetVerboseLogging(bool verbose) override;
    void SetPreserveBuffer(bool preserve) override;

    // The work of AddBuffer; the flag is not used.
    virtual ZRAVResult AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer, bool unused);

    // Whether the buffer (the same object) is queued; a producer that hands
    // on one buffer again after writing more into it need not queue it a
    // second time while the first entry waits.
    bool IsQueued(const ZRAVMediaBuffer* buffer);
    // Whether the buffer (the same object) is the one queued last. Takes no
    // lock, so a producer can ask it on every buffer; the answer may be
    // overtaken at once by a consumer or another producer, as IsQueued's.
    bool IsNewest(const ZRAVMediaBuffer* buffer) const;

    // The worker hands a buffer on only once its time stamp lies at least
    // this long behind ZRAVTimestamp::Now. Written by the owning pin.
    void SetDelayMsec(int32_t delayMs);
    int32_t GetDelayMsec() const { return m_delayMs.load(); }

    const std::string& GetName() const { return m_name; }
    bool IsPassthrough() const { return m_passthrough; }
    bool IsBlocking() const { return m_blocking; }
    bool IsPull() const { return m_pull; }
    bool IsThreaded() const { return !m_passthrough && !m_pull; }

private:
    static uint32_t WorkerRoutine(void* user);
    void Work();
    void Deliver(const std::shared_ptr<ZRAVMediaBuffer>& buffer);
    void StopWorker();
    // Wakes the worker; call with m_mutex held.
    void WakeWorker();
    // Waits on the worker's condition with m_mutex locked once, at most
    // timeoutUs.
    void WaitWorker(int64_t timeoutUs);
    // Publishes the buffer queued last for IsNewest; call with m_mutex held
    // after every change of m_buffers.
    void NoteNewest();

    std::string m_name;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_maxBuffers;
    std::atomic<int> m_byteCapacity;
    const bool m_passthrough;
    const bool m_blocking;
    const bool m_pull;
    std::atomic<bool> m_preserve{false};
    std::atomic<int32_t> m_delayMs{0};
    CZonThreadMutex m_mutex;
    // Wakes the worker when a buffer arrives, the delay changes or a stop
    // is requested; used with m_mutex.
    CZonThreadCondition m_workerWake;
    // Guarded by m_mutex, like the generator of the random drop.
    ZRAVBufferRing<std::shared_ptr<ZRAVMediaBuffer>> m_buffers;
    // The buffer at the back of m_buffers (null when it is empty), written
    // under m_mutex and read without it; only compared, never followed.
    std::atomic<const ZRAVMediaBuffer*> m_newest{nullptr};
    std::minstd_rand m_random;
    std::unique_ptr<ZRAVThrottledLog> m_fullLog;
    std::unique_ptr<ZRAVThrottledLog> m_notYetAvailableLog;
    std::unique_ptr<ZRAVThrottledLog> m_oldFramesLog;
    std::unique_ptr<ZRAVThrottledLog> m_droppedLog;
    CZonThread m_thread;
    std::string m_threadName;
    // Written by Init before the worker starts; the worker only reads it.
    std::weak_ptr<ZRAVMediaBufferDelegate> m_delegate;
    std::weak_ptr<ZRAVMediaFormatChangeDelegate> m_formatChangeDelegate;
    std::weak_ptr<void> m_queueObserver;
};
