/*
 * Queues media buffers between a producer and a delegate, in one of the ways the options choose.
 * Passthrough hands each buffer straight to the delegate on the adding thread, blocking makes
 * AddBuffer wait for room, and otherwise a full queue gives up one buffer at random to make room.
 * When IsThreaded holds, a worker thread takes buffers oldest first, optionally holds each until
 * it is m_delayMs old, and delivers it outside the mutex; consumers may also pull or drop from the
 * front directly. m_mutex guards the deque, the delegates and the worker's wake-ups, and m_newest
 * mirrors the newest buffer for a lock-free IsNewest test. Init stores the delegate and starts the
 * worker; Deinit releases blocked adders, lets the worker drain what is queued, and then clears
 * the rest.
 */
#include "ZRAVThreadedBufferQueue.h"

#include "ZRAVAudioBuffer.h"
#include "ZRAVMediaBuffer.h"
#include "ZRAVMediaBufferDelegate.h"
#include "ZRAVQueueStatistics.h"
#include "ZRAVThrottledLog.h"
#include "ZonLog.h"
#include "ZonSystem.h"
#include "ZonTime.h"

#include <ctime>

ZON_LOG_CHANNEL("ZRAVThreadedBufferQueue");

namespace
{
// The longest the worker sleeps without a reason to wake; a safety net only,
// since adds, delay changes and stops wake it at once.
constexpr int64_t kWorkerIdleWaitUs = 1000000;
constexpr int kBlockingRetryMs = 5;

// Seconds from first to current, for log lines; 1,500,000 µs gives 1.5.
double DiffSeconds(const ZRAVTimestamp& first, const ZRAVTimestamp& current)
{
    return static_cast<double>(ZRAVDuration::Difference(current, first).GetUSeconds()) / 1000000.0;
}
} // namespace

// The option bits are read once here; m_random is seeded from std::random_device for the random
// eviction in AddBuffer.
ZRAVThreadedBufferQueue::ZRAVThreadedBufferQueue(const std::string& name, int options, int maxBuffers, int byteCapacity)
    : m_name(name), m_maxBuffers(maxBuffers), m_byteCapacity(byteCapacity),
      m_passthrough((options & kPassthrough) != 0), m_blocking((options & kBlocking) != 0),
      m_pull((options & kPull) != 0), m_random(std::random_device{}()),
      m_fullLog(new ZRAVThrottledLog(ZRAVDuration::OneMinute(), ZON_LOG_WRN)),
      m_notYetAvailableLog(new ZRAVThrottledLog(ZRAVDuration::OneMinute(), ZON_LOG_WRN)),
      m_oldFramesLog(new ZRAVThrottledLog(ZRAVDuration::OneMinute() * 2.0, ZON_LOG_DBG)),
      m_droppedLog(new ZRAVThrottledLog(ZRAVDuration::OneMinute() * 2.0, ZON_LOG_DBG)), m_threadName("TBQ - " + name)
{
}

ZRAVThreadedBufferQueue::~ZRAVThreadedBufferQueue()
{
    // Setting m_stop makes a blocking AddBuffer that is still waiting return at its next try.
    if (m_blocking)
        m_stop = true;
    StopWorker();
    CZonThreadMutexLock lock(m_mutex);
    m_buffers.clear();
    // Also clears m_newest, so IsNewest no longer matches a buffer that is gone.
    NoteNewest();
}

ZRAVResult ZRAVThreadedBufferQueue::Init(const std::shared_ptr<ZRAVMediaBufferDelegate>& delegate)
{
    {
        CZonThreadMutexLock lock(m_mutex);
        // Set under the mutex because Deliver reads the delegate on the worker thread.
        m_delegate = delegate;
    }
    // Cleared so that a blocking queue accepts buffers again after Unblock or Deinit.
    m_stop = false;
    // A second Init keeps the running worker and only replaces the delegate.
    if (IsThreaded() && !m_thread.IsRunning())
        m_thread.Start(&ZRAVThreadedBufferQueue::WorkerRoutine, this, m_threadName.c_str());
    return ZRAVResult::Ok;
}

void ZRAVThreadedBufferQueue::Deinit()
{
    // Blocking adders are released before the worker is stopped.
    Unblock();
    StopWorker();
    CZonThreadMutexLock lock(m_mutex);
    // Whatever is still queued at this point, such as everything in a queue without a worker, is
    // dropped.
    m_buffers.clear();
    NoteNewest();
}

void ZRAVThreadedBufferQueue::StopWorker()
{
    if (!m_thread.IsStarted())
        return;
    {
        // Under the mutex, so that the worker cannot miss the wake-up
        // between its stop test and its wait.
        CZonThreadMutexLock lock(m_mutex);
        m_thread.RequestStop();
        WakeWorker();
    }
    // The worker first delivers everything queued, so a long queue or a slow delegate can run into
    // kStopTimeoutMs.
    if (!m_thread.StopThread(kStopTimeoutMs, false))
        ZON_WRN("ZRAVThreadedBufferQueue::Deinit", "TIMEOUT stopping TBQ for <%s>", m_name.c_str());
}

void ZRAVThreadedBufferQueue::Unblock()
{
    // m_stop stays set until the next Init, so every later blocking add fails at once with
    // ErrNotInitialized.
    if (m_blocking)
        m_stop = true;
}

void ZRAVThreadedBufferQueue::Flush()
{
    CZonThreadMutexLock lock(m_mutex);
    // With preserve on, the newest buffer survives the flush and stays queued alone.
    if (m_preserve && !m_buffers.empty())
    {
        std::shared_ptr<ZRAVMediaBuffer> newest = m_buffers.back();
        m_buffers.clear();
        m_buffers.push_back(std::move(newest));
        NoteNewest();
        return;
    }
    m_buffers.clear();
    NoteNewest();
}

void ZRAVThreadedBufferQueue::SetMaxBuffers(int count)
{
    m_maxBuffers = count;
}

int ZRAVThreadedBufferQueue::GetMaxBuffers()
{
    return m_maxBuffers;
}

int ZRAVThreadedBufferQueue::GetBufferCount()
{
    CZonThreadMutexLock lock(m_mutex);
    return static_cast<int>(m_buffers.size());
}

void ZRAVThreadedBufferQueue::EnsureSize(int size)
{
    // Raises the capacity to at least size and never lowers it; when compare_exchange_weak loses a
    // race it reloads current and the test runs again. For example, 1,000 stays 1,000 for size 800
    // and becomes 4,000 for size 4,000. The value is reported by GetSize and the statistics;
    // AddBuffer does not check it.
    int current = m_byteCapacity.load();
    while (size > current && !m_byteCapacity.compare_exchange_weak(current, size))
    {
    }
}

int ZRAVThreadedBufferQueue::GetSize()
{
    return m_byteCapacity;
}

int ZRAVThreadedBufferQueue::CountBuffersUpTo(const ZRAVTimestamp& timestamp)
{
    CZonThreadMutexLock lock(m_mutex);
    int count = 0;
    // Counting stops at the first buffer later than timestamp, so buffers are counted in queue
    // order: stamps 10, 20, 40, 30 against 30 count 2.
    for (const auto& buffer : m_buffers)
    {
        if (buffer->GetTimestamp() > timestamp)
            break;
        ++count;
    }
    return count;
}

ZRAVDuration ZRAVThreadedBufferQueue::GetDurationUpTo(const ZRAVTimestamp& timestamp)
{
    CZonThreadMutexLock lock(m_mutex);
    // An empty queue answers -1 µs, while a queue whose oldest buffer is later than timestamp
    // answers 0, so the two cases can be told apart.
    if (m_buffers.empty())
        return ZRAVDuration(-1);
    int64_t total = 0;
    for (const auto& buffer : m_buffers)
    {
        if (buffer->GetTimestamp() > timestamp)
            break;
        total += buffer->GetDuration().GetUSeconds();
    }
    return ZRAVDuration(total);
}

ZRAVResult ZRAVThreadedBufferQueue::AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    return AddBuffer(buffer, true);
}

ZRAVResult ZRAVThreadedBufferQueue::AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer, bool /*unused*/)
{
    // A queued null would reach every consumer of the queue.
    if (!buffer)
        return ZRAVResult::ErrNullPointer;

    // Passthrough bypasses the queue and its limit: the delegate runs on the adding thread before
    // AddBuffer returns.
    if (m_passthrough)
    {
        Deliver(buffer);
        return ZRAVResult::Ok;
    }

    if (m_blocking)
    {
        // Measured on the monotonic clock; at least one try is made before the timeout is checked.
        const int64_t start = ZonTime_GetMonotonicUs();
        for (;;)
        {
            // m_stop is tested on each round, so Unblock or Deinit ends the wait within about one
            // retry interval.
            if (m_stop)
                return ZRAVResult::ErrNotInitialized;
            {
                CZonThreadMutexLock lock(m_mutex);
                // The mutex is let go between tries so the worker can take buffers and make room.
                if (static_cast<int>(m_buffers.size()) < m_maxBuffers)
                {
                    m_buffers.push_back(buffer);
                    NoteNewest();
                    WakeWorker();
                    return ZRAVResult::Ok;
                }
            }
            if (ZonTime_GetMonotonicUs() - start > kBlockingTimeoutUs)
                return ZRAVResult::ErrInsufficientMemory;
            ZonThread_Sleep(kBlockingRetryMs);
        }
    }

    CZonThreadMutexLock lock(m_mutex);
    const int maxBuffers = m_maxBuffers;
    // Removes one buffer per add, picked uniformly among all queued ones with the newest included,
    // so a limit lowered below the current size keeps the queue at its size. The emptiness test
    // keeps pick's range valid when the limit is 0 or less, and such a queue then holds one
    // buffer.
    if (static_cast<int>(m_buffers.size()) >= maxBuffers && !m_buffers.empty())
    {
        std::uniform_int_distribution<size_t> pick(0, m_buffers.size() - 1);
        m_buffers.erase(pick(m_random));
        NoteNewest();
        m_fullLog->Print("ZRAVThreadedBufferQueue::AddBuffer", "Queue is full (max. %d) <%s>", maxBuffers,
                         m_name.c_str());
    }
    m_buffers.push_back(buffer);
    NoteNewest();
    WakeWorker();
    return ZRAVResult::Ok;
}

void ZRAVThreadedBufferQueue::NoteNewest()
{
    // Every change of m_buffers calls this, so m_newest tracks the back; the pointer is only
    // compared and never used to reach the buffer.
    m_newest.store(m_buffers.empty() ? nullptr : m_buffers.back().get(), std::memory_order_release);
}

bool ZRAVThreadedBufferQueue::IsNewest(const ZRAVMediaBuffer* buffer) const
{
    // Lock-free, so the answer may be stale by one add or removal.
    return buffer != nullptr && m_newest.load(std::memory_order_acquire) == buffer;
}

bool ZRAVThreadedBufferQueue::IsQueued(const ZRAVMediaBuffer* buffer)
{
    CZonThreadMutexLock lock(m_mutex);
    for (const std::shared_ptr<ZRAVMediaBuffer>& queued : m_buffers)
        if (queued.get() == buffer)
            return true;
    return false;
}

ZRAVResult ZRAVThreadedBufferQueue::PullBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVMediaBuffer>* out,
                                               bool remove)
{
    if (!out)
        return ZRAVResult::ErrNullPointer;
    CZonThreadMutexLock lock(m_mutex);
    if (m_buffers.empty())
        return ZRAVResult::ErrNoData;
    const ZRAVTimestamp oldest = m_buffers.front()->GetTimestamp();
    // A negative timestamp means no bound, and the oldest buffer is returned whatever its time
    // stamp. Only the front buffer is looked at.
    if (timestamp.GetUSeconds() >= 0 && oldest > timestamp)
    {
        m_notYetAvailableLog->Print("ZRAVThreadedBufferQueue::PullBuffer",
                                    "Requested frames not yet available (requested: %s - oldest: %s, TBQ size: "
                                    "%d) <%s>",
                                    ZRAVDuration(timestamp).ToString().c_str(), ZRAVDuration(oldest).ToString().c_str(),
                                    static_cast<int>(m_buffers.size()), m_name.c_str());
        return ZRAVResult::ErrNoData;
    }
    *out = m_buffers.front();
    // Without remove, the buffer is shared with the queue and stays in it.
    if (remove)
    {
        m_buffers.pop_front();
        NoteNewest();
    }
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVThreadedBufferQueue::PullAudioBuffer(const ZRAVTimestamp& /*timestamp*/,
                                                    std::shared_ptr<ZRAVAudioBuffer>* /*out*/, int64_t /*frameCount*/)
{
    return ZRAVResult::ErrNotImplemented;
}

ZRAVResult ZRAVThreadedBufferQueue::PullAudioBuffer(const ZRAVTimestamp& timestamp,
                                                    std::shared_ptr<ZRAVAudioBuffer>* out, const ZRAVDuration& duration)
{
    if (!out)
        return ZRAVResult::ErrNullPointer;
    CZonThreadMutexLock lock(m_mutex);
    if (m_buffers.empty())
        return ZRAVResult::ErrNoData;
    // The front buffer must match the request to the microsecond, because this queue does not
    // split or merge buffers.
    const ZRAVDuration queued = m_buffers.front()->GetDuration();
    if (queued.GetUSeconds() != duration.GetUSeconds())
    {
        ZON_WRN("ZRAVThreadedBufferQueue::PullAudioBuffer",
                "Duration <%s> of requested audio must be equal to duration <%s> of queued buffer <%s>",
                duration.ToString().c_str(), queued.ToString().c_str(), m_name.c_str());
        return ZRAVResult::ErrInsufficientMemory;
    }
    std::shared_ptr<ZRAVMediaBuffer> buffer;
    // This removes the front buffer, so a buffer that is not an audio buffer leaves the queue even
    // though ErrInvalidCast is returned.
    ZRAVResult result = PullBuffer(timestamp, &buffer, true);
    if (result.Failed())
        return result;
    *out = std::dynamic_pointer_cast<ZRAVAudioBuffer>(buffer);
    if (!*out)
        return ZRAVResult::ErrInvalidCast;
    return result;
}

ZRAVResult ZRAVThreadedBufferQueue::DropBuffersBefore(const ZRAVTimestamp& timestamp)
{
    CZonThreadMutexLock lock(m_mutex);
    if (m_buffers.empty())
        return ZRAVResult::OkNoDataChanged;
    const ZRAVTimestamp first = m_buffers.front()->GetTimestamp();
    const bool preserve = m_preserve;
    int removed = 0;
    while (!m_buffers.empty())
    {
        const std::shared_ptr<ZRAVMediaBuffer>& oldest = m_buffers.front();
        // A buffer is dropped only when it ends before timestamp: one at 100 ms lasting 20 ms
        // stays for timestamp 120 ms and goes for 121 ms. The loop stops at the first buffer that
        // stays.
        if (oldest->GetTimestamp() + oldest->GetDuration() >= timestamp)
            break;
        // In preserve mode the last buffer is kept and restamped to timestamp instead of dropped;
        // this does not count as a removal.
        if (preserve && m_buffers.size() == 1)
        {
            oldest->SetTimestamp(timestamp);
            m_oldFramesLog->Print("ZRAVThreadedBufferQueue::DropBuffersBefore",
                                  "Preserved last buffer with old timestamp: (first %s cur %s -> diff %.3f sec) <%s>",
                                  ZRAVDuration(first).ToString().c_str(), ZRAVDuration(timestamp).ToString().c_str(),
                                  DiffSeconds(first, timestamp), m_name.c_str());
            break;
        }
        m_buffers.pop_front();
        NoteNewest();
        ++removed;
    }
    if (!preserve && m_buffers.empty())
    {
        m_oldFramesLog->Print("ZRAVThreadedBufferQueue::DropBuffersBefore",
                              "Queue is empty after dropping old frames (first %s cur %s -> diff %.3f sec) <%s>",
                              ZRAVDuration(first).ToString().c_str(), ZRAVDuration(timestamp).ToString().c_str(),
                              DiffSeconds(first, timestamp), m_name.c_str());
    }
    if (removed > 0)
    {
        m_droppedLog->Print("ZRAVThreadedBufferQueue::DropBuffersBefore",
                            "Dropped %d frames (first %s cur %s -> diff %.3f sec) <%s>", removed,
                            ZRAVDuration(first).ToString().c_str(), ZRAVDuration(timestamp).ToString().c_str(),
                            DiffSeconds(first, timestamp), m_name.c_str());
        // Ok only when at least one buffer was removed; restamping alone answers OkNoDataChanged.
        return ZRAVResult::Ok;
    }
    return ZRAVResult::OkNoDataChanged;
}

ZRAVResult ZRAVThreadedBufferQueue::GetQueueStatistics(ZRAVQueueStatistics* statistics)
{
    if (!statistics)
        return ZRAVResult::ErrNullPointer;
    CZonThreadMutexLock lock(m_mutex);
    statistics->queuedBuffers = m_buffers.size();
    int64_t bytes = 0;
    for (const auto& buffer : m_buffers)
        bytes += buffer->GetDataSize();
    statistics->queuedBytes = bytes;
    statistics->maxBuffers = m_maxBuffers;
    statistics->maxBytes = m_byteCapacity;
    if (!m_buffers.empty())
    {
        // First and last follow queue order, not the smallest and largest time stamps; on an empty
        // queue both stay as the caller set them.
        statistics->firstTimestamp = m_buffers.front()->GetTimestamp();
        statistics->lastTimestamp = m_buffers.back()->GetTimestamp();
    }
    return ZRAVResult::Ok;
}

void ZRAVThreadedBufferQueue::SetFormatChangeDelegate(const std::weak_ptr<ZRAVMediaFormatChangeDelegate>& delegate)
{
    CZonThreadMutexLock lock(m_mutex);
    m_formatChangeDelegate = delegate;
}

void ZRAVThreadedBufferQueue::SetQueueObserver(const std::weak_ptr<void>& observer)
{
    CZonThreadMutexLock lock(m_mutex);
    // Stored only.
    m_queueObserver = observer;
}

void ZRAVThreadedBufferQueue::SetVerboseLogging(bool verbose)
{
    CZonThreadMutexLock lock(m_mutex);
    m_fullLog->SetPlainMode(verbose);
    m_notYetAvailableLog->SetPlainMode(verbose);
    m_oldFramesLog->SetPlainMode(verbose);
}

void ZRAVThreadedBufferQueue::SetPreserveBuffer(bool preserve)
{
    m_preserve = preserve;
}

void ZRAVThreadedBufferQueue::SetDelayMsec(int32_t delayMs)
{
    CZonThreadMutexLock lock(m_mutex);
    // Waking the worker makes it recompute at once a wait it worked out for the old delay.
    m_delayMs = delayMs;
    WakeWorker();
}

void ZRAVThreadedBufferQueue::WakeWorker()
{
    // Every caller holds m_mutex, so a signal cannot fall between the worker's test and its wait.
    m_workerWake.SignalOne();
}

void ZRAVThreadedBufferQueue::WaitWorker(int64_t timeoutUs)
{
    struct timespec deadline = {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Builds an absolute monotonic deadline with a carry into seconds: now 5 s + 900,000,000 ns
    // plus 250,000 µs gives 1,150,000,000 ns, so the deadline is 6 s + 150,000,000 ns.
    const int64_t nanoseconds = deadline.tv_nsec + (timeoutUs % 1000000) * 1000;
    deadline.tv_sec += static_cast<time_t>(timeoutUs / 1000000 + nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    // Called only from Work with m_mutex held; the wait is given that mutex's handle.
    m_workerWake.WaitUntil(m_mutex.NativeHandle(), &deadline);
}

uint32_t ZRAVThreadedBufferQueue::WorkerRoutine(void* user)
{
    static_cast<ZRAVThreadedBufferQueue*>(user)->Work();
    return 0;
}

void ZRAVThreadedBufferQueue::Work()
{
    ZonThread_SetName(m_threadName.c_str());
    for (;;)
    {
        std::shared_ptr<ZRAVMediaBuffer> buffer;
        {
            CZonThreadMutexLock lock(m_mutex);
            for (;;)
            {
                // A stop ends the worker only once the queue is empty: what
                // was queued before Deinit is delivered first.
                if (m_buffers.empty())
                {
                    if (m_thread.IsStopRequested())
                        return;
                    WaitWorker(kWorkerIdleWaitUs);
                    continue;
                }
                // A delay of 0 or less delivers each buffer as soon as it is taken.
                const int64_t delayUs = static_cast<int64_t>(m_delayMs.load()) * 1000;
                if (delayUs > 0)
                {
                    const int64_t age =
                        ZRAVDuration::Difference(ZRAVTimestamp::Now(), m_buffers.front()->GetTimestamp()).GetUSeconds();
                    // Compared in whole milliseconds: with a 40 ms delay and the front stamped 25
                    // ms ago, the worker waits 15,000 µs. This only holds when buffer time stamps
                    // come from the same clock as ZRAVTimestamp::Now, and the delay still applies
                    // while the worker drains after a stop.
                    if (age / 1000 < m_delayMs.load())
                    {
                        // Sleep until the oldest buffer is due; a new delay
                        // or a stop wakes the worker earlier.
                        const int64_t due = delayUs - age;
                        WaitWorker(due < kWorkerIdleWaitUs ? due : kWorkerIdleWaitUs);
                        continue;
                    }
                }
                // Only the front is ever taken, so a later buffer never overtakes the oldest.
                buffer = std::move(m_buffers.front());
                m_buffers.pop_front();
                NoteNewest();
                break;
            }
        }
        // Delivered outside the mutex, so adders and pulls are not held up while the delegate
        // runs; buffers reach the delegate one at a time, in queue order.
        Deliver(buffer);
    }
}

void ZRAVThreadedBufferQueue::Deliver(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    std::shared_ptr<ZRAVMediaBufferDelegate> delegate;
    {
        CZonThreadMutexLock lock(m_mutex);
        // The delegate is copied under the mutex and called without it; with no delegate, or one
        // that is already gone, the buffer is dropped silently.
        delegate = m_delegate.lock();
    }
    if (delegate)
        delegate->OnMediaBuffer(nullptr, buffer);
}
