/*
 * Tests the threaded buffer queue in its passthrough, worker-thread, pull and blocking forms.
 * RecordingDelegate logs each delivery with its thread, thread name and time. The fixture's Buffer
 * helper builds 10 ms stereo float buffers, and Timestamps drains a queue through PullBuffer.
 * Tests cover delivery order and thread, Deinit delivering what was queued, adds from inside the
 * delegate, full and blocking queues, pulling and dropping by time stamp, preserve mode, IsNewest
 * following the back of the queue, statistics, and delivery delay.
 */
#include "ZRAVThreadedBufferQueue.h"

#include "CZonThread.h"
#include "ZRAVMediaBufferDelegate.h"
#include "ZRAVQueueStatistics.h"

#include "support/FrameworkLogCapture.h"
#include "support/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using mediatest::StereoFloat48k;

namespace
{
using Q = ZRAVThreadedBufferQueue;

// Records every delivered buffer with the thread and time of delivery.
class RecordingDelegate : public ZRAVMediaBufferDelegate
{
public:
    // One delivery: the buffer, the thread it arrived on, that thread's name, and the time from
    // ZRAVTimestamp::Now.
    struct Delivery
    {
        std::shared_ptr<ZRAVMediaBuffer> buffer;
        std::thread::id thread;
        std::string threadName;
        ZRAVTimestamp at;
    };

    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>& sender,
                             const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        EXPECT_FALSE(sender);
        // The lock lets the test thread read Count and Deliveries while a worker delivers.
        // onDelivery runs under it, so those readers block while a hook waits.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deliveries.push_back({buffer, std::this_thread::get_id(), ZonThread_GetName(), ZRAVTimestamp::Now()});
        if (onDelivery)
            onDelivery(buffer);
        return ZRAVResult::Ok;
    }
    std::string GetDelegateName() override { return "recorder"; }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deliveries.size();
    }
    std::vector<Delivery> Deliveries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so the caller can inspect it without the lock.
        return m_deliveries;
    }

    // Optional hook, run on the delivering thread for each buffer.
    std::function<void(const std::shared_ptr<ZRAVMediaBuffer>&)> onDelivery;

private:
    std::mutex m_mutex;
    std::vector<Delivery> m_deliveries;
};

// A media buffer that is not audio.
struct OtherMediaBuffer : ZRAVMediaBuffer
{
    OtherMediaBuffer() : ZRAVMediaBuffer("other") {}
    // Reports a media type other than audio, which PullAudioBuffer refuses with ErrInvalidCast.
    int GetMediaType() override { return 2; }
};

class ZRAVThreadedBufferQueueTest : public testing::Test
{
protected:
    void SetUp() override { mediatest::EnsureManagerInitialized(); }

    // Every buffer is filled with 0, and only the stamp and duration vary. 10 ms of stereo float
    // is 3840 bytes.
    static std::shared_ptr<ZRAVAudioBuffer> Buffer(int64_t timestampUs, int64_t durationUs = 10000)
    {
        return mediatest::MakeFilledBuffer(StereoFloat48k(), durationUs, timestampUs, 0);
    }

    static std::vector<int64_t> Timestamps(Q& queue)
    {
        std::vector<int64_t> stamps;
        std::shared_ptr<ZRAVMediaBuffer> buffer;
        // Pulls with removal until a pull fails, which empties the queue and gives the stamps in
        // queue order.
        while (queue.PullBuffer(ZRAVTimestamp(-1), &buffer, true).Succeeded())
            stamps.push_back(buffer->GetTimestamp().GetUSeconds());
        return stamps;
    }
};
} // namespace

TEST_F(ZRAVThreadedBufferQueueTest, PassthroughDeliversOnTheCallersThread)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    // Passthrough delivers inside AddBuffer on the caller's thread, so the queued count stays 0.
    Q queue("pass", Q::kPassthrough, 120, 0);
    ASSERT_EQ(queue.Init(delegate), ZRAVResult::Ok);
    ASSERT_EQ(queue.AddBuffer(Buffer(0)), ZRAVResult::Ok);
    EXPECT_EQ(queue.GetBufferCount(), 0);
    ASSERT_EQ(delegate->Count(), 1u);
    EXPECT_EQ(delegate->Deliveries()[0].thread, std::this_thread::get_id());
    EXPECT_EQ(queue.AddBuffer(nullptr), ZRAVResult::ErrNullPointer);
    EXPECT_EQ(delegate->Count(), 1u);
}

TEST_F(ZRAVThreadedBufferQueueTest, ThreadedQueueDeliversInOrderOnItsWorker)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    Q queue("worker", Q::kThreaded, 120, 0);
    queue.SetMaxBuffers(30);
    ASSERT_EQ(queue.Init(delegate), ZRAVResult::Ok);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(queue.AddBuffer(Buffer(i * 10000)), ZRAVResult::Ok);
    // Delivery is asynchronous, so the test polls until all 20 have arrived.
    ASSERT_TRUE(mediatest::WaitFor([&] { return delegate->Count() == 20; }));
    const auto deliveries = delegate->Deliveries();
    for (size_t i = 0; i < deliveries.size(); ++i)
    {
        EXPECT_EQ(deliveries[i].buffer->GetTimestamp().GetUSeconds(), static_cast<int64_t>(i) * 10000);
        EXPECT_NE(deliveries[i].thread, std::this_thread::get_id());
        // The worker thread's name is built from the queue's name.
        EXPECT_EQ(deliveries[i].threadName, "ZON TBQ - worker");
    }
    queue.Deinit();
    // Restartable after Deinit.
    ASSERT_EQ(queue.Init(delegate), ZRAVResult::Ok);
    queue.AddBuffer(Buffer(0));
    EXPECT_TRUE(mediatest::WaitFor([&] { return delegate->Count() == 21; }));
}

TEST_F(ZRAVThreadedBufferQueueTest, DeinitDeliversWhatWasQueuedFirst)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    bool holding = false;
    // The first delivery holds the worker inside the delegate, so the next four buffers stay
    // queued while Deinit begins. Later deliveries pass the gate freely, because open is true by
    // then.
    delegate->onDelivery = [&](const std::shared_ptr<ZRAVMediaBuffer>&)
    {
        // The first delivery waits until the test opens the gate.
        std::unique_lock<std::mutex> lock(gateMutex);
        holding = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return open; });
    };
    Q queue("drain", Q::kThreaded, 120, 0);
    queue.SetMaxBuffers(30);
    ASSERT_EQ(queue.Init(delegate), ZRAVResult::Ok);
    ASSERT_EQ(queue.AddBuffer(Buffer(0)), ZRAVResult::Ok);
    {
        std::unique_lock<std::mutex> lock(gateMutex);
        // Waits up to 10 s for the worker to reach the gate before queuing more.
        ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    for (int i = 1; i < 5; ++i)
        ASSERT_EQ(queue.AddBuffer(Buffer(i * 10000)), ZRAVResult::Ok);
    // Deinit runs on another thread, so the test thread is free to open the gate.
    std::thread deinit([&queue] { queue.Deinit(); });
    // Gives Deinit time to ask the worker to stop while it delivers.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gateChanged.notify_all();
    deinit.join();
    const auto deliveries = delegate->Deliveries();
    // All five arrive in order, so Deinit delivers the four still queued before stopping, and
    // leaves nothing queued.
    ASSERT_EQ(deliveries.size(), 5u);
    for (size_t i = 0; i < deliveries.size(); ++i)
        EXPECT_EQ(deliveries[i].buffer->GetTimestamp().GetUSeconds(), static_cast<int64_t>(i) * 10000);
    EXPECT_EQ(queue.GetBufferCount(), 0);
}

TEST_F(ZRAVThreadedBufferQueueTest, DelegateMayAddToTheSameQueueAndMayVanish)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    Q queue("reentrant", Q::kThreaded, 30, 0);
    std::atomic<int> readded{0};
    // While stamp 0 is being delivered, the delegate adds a buffer stamped 1 to the same queue.
    // The counter makes this happen only once.
    delegate->onDelivery = [&](const std::shared_ptr<ZRAVMediaBuffer>& buffer)
    {
        if (buffer->GetTimestamp().GetUSeconds() == 0 && readded++ == 0)
            queue.AddBuffer(Buffer(1));
    };
    queue.Init(delegate);
    queue.AddBuffer(Buffer(0));
    ASSERT_TRUE(mediatest::WaitFor([&] { return delegate->Count() == 2; }));

    // Without a delegate buffers are dropped.
    delegate->onDelivery = nullptr;
    // With the hook cleared and the last strong reference dropped, the queue must not keep the
    // delegate alive. Later buffers are discarded.
    std::weak_ptr<RecordingDelegate> gone = delegate;
    delegate.reset();
    queue.AddBuffer(Buffer(2));
    EXPECT_TRUE(mediatest::WaitFor([&] { return queue.GetBufferCount() == 0; }));
    EXPECT_TRUE(gone.expired());
}

TEST_F(ZRAVThreadedBufferQueueTest, FullQueueDropsAQueuedBufferAndKeepsTheNewest)
{
    // Captures framework log lines so the full-queue warnings can be counted.
    FrameworkLogCapture capture;
    Q queue("full", Q::kPull, 120, 0);
    queue.SetMaxBuffers(30);
    queue.Init(nullptr);
    for (int i = 0; i < 60; ++i)
    {
        ASSERT_EQ(queue.AddBuffer(Buffer(i * 10000)), ZRAVResult::Ok);
        // The count climbs to 30 and stays there: each add past the limit drops a queued buffer
        // and keeps the new one.
        ASSERT_EQ(queue.GetBufferCount(), std::min(i + 1, 30));
        // The newest is queued: all the others lie before it.
        ASSERT_EQ(queue.CountBuffersUpTo(ZRAVTimestamp(i * 10000 - 1)), queue.GetBufferCount() - 1);
    }
    const auto stamps = Timestamps(queue);
    ASSERT_EQ(stamps.size(), 30u);
    EXPECT_EQ(stamps.back(), 590000);
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
    // Throttled: one line for the 30 drops.
    EXPECT_EQ(capture.LinesWith({"Queue is full (max. 30) <full>"}).size(), 1u);
}

TEST_F(ZRAVThreadedBufferQueueTest, RandomDropsDifferBetweenQueues)
{
    // Each queue has its own generator: two queues fed alike rarely drop
    // alike. Over several rounds at least one pair differs.
    bool differed = false;
    for (int round = 0; round < 5 && !differed; ++round)
    {
        // A limit of 4 with 40 adds means each queue drops 36 buffers. The drained stamps show
        // which ones were kept.
        Q first("a", Q::kPull, 4, 0);
        Q second("b", Q::kPull, 4, 0);
        for (int i = 0; i < 40; ++i)
        {
            first.AddBuffer(Buffer(i));
            second.AddBuffer(Buffer(i));
        }
        differed = Timestamps(first) != Timestamps(second);
    }
    EXPECT_TRUE(differed);
}

TEST_F(ZRAVThreadedBufferQueueTest, BlockingQueueGivesUpAfterFiveSeconds)
{
    // The third add to a two-buffer blocking queue waits, then gives ErrInsufficientMemory and
    // leaves the queue unchanged.
    Q queue("blocking", Q::kPull | Q::kBlocking, 2, 0);
    queue.Init(nullptr);
    ASSERT_EQ(queue.AddBuffer(Buffer(0)), ZRAVResult::Ok);
    ASSERT_EQ(queue.AddBuffer(Buffer(1)), ZRAVResult::Ok);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.AddBuffer(Buffer(2)), ZRAVResult::ErrInsufficientMemory);
    // Only a lower bound of 4 s is checked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(queue.GetBufferCount(), 2);
}

TEST_F(ZRAVThreadedBufferQueueTest, BlockingQueueWaitsForRoomOrGivesUpOnDeinit)
{
    Q queue("blocking", Q::kPull | Q::kBlocking, 1, 0);
    queue.Init(nullptr);
    ASSERT_EQ(queue.AddBuffer(Buffer(0)), ZRAVResult::Ok);

    // Room made by a pull lets the waiting producer in.
    ZRAVResult added;
    // The producer blocks on the full one-buffer queue. The 20 ms sleep lets it start waiting
    // before the pull makes room.
    std::thread producer([&] { added = queue.AddBuffer(Buffer(1)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::shared_ptr<ZRAVMediaBuffer> pulled;
    ASSERT_EQ(queue.PullBuffer(ZRAVTimestamp(-1), &pulled, true), ZRAVResult::Ok);
    producer.join();
    EXPECT_EQ(added, ZRAVResult::Ok);

    // Deinit during the wait makes it give up. The producer's buffer fills
    // the queue again (another add would itself wait out the time-out).
    queue.Init(nullptr);
    ASSERT_EQ(queue.GetBufferCount(), 1);
    std::thread waiting([&] { added = queue.AddBuffer(Buffer(3)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Deinit();
    waiting.join();
    // Deinit wakes the waiting add, which returns ErrNotInitialized, and the queue is left empty.
    EXPECT_EQ(added, ZRAVResult::ErrNotInitialized);
    EXPECT_EQ(queue.GetBufferCount(), 0);
}

TEST_F(ZRAVThreadedBufferQueueTest, PullByTimestamp)
{
    Q queue("pull", Q::kPull, 30, 0);
    queue.Init(nullptr);
    std::shared_ptr<ZRAVMediaBuffer> out;
    EXPECT_EQ(queue.PullBuffer(ZRAVTimestamp(-1), &out, true), ZRAVResult::ErrNoData);
    queue.AddBuffer(Buffer(10000));
    queue.AddBuffer(Buffer(20000));

    struct PullCase
    {
        int64_t timestamp;
        bool remove;
        int expected;
        int64_t pulledStamp;
        int countAfter;
    };
    // Buffers at 10000 and 20000. A stamp before the front gives ErrNoData. A stamp at or after
    // the front, or -1, returns the front, and remove false leaves it queued. A late stamp still
    // returns only the front.
    const PullCase cases[] = {
        {9999, true, ZRAVResult::ErrNoData, -1, 2}, {10000, false, ZRAVResult::Ok, 10000, 2},
        {-1, false, ZRAVResult::Ok, 10000, 2},      {-1, true, ZRAVResult::Ok, 10000, 1},
        {500000, true, ZRAVResult::Ok, 20000, 0},
    };
    for (const auto& c : cases)
    {
        out.reset();
        EXPECT_EQ(queue.PullBuffer(ZRAVTimestamp(c.timestamp), &out, c.remove), c.expected) << c.timestamp;
        // A pulledStamp of -1 marks a case that returns no buffer.
        if (c.pulledStamp >= 0)
        {
            ASSERT_TRUE(out);
            EXPECT_EQ(out->GetTimestamp().GetUSeconds(), c.pulledStamp);
        }
        EXPECT_EQ(queue.GetBufferCount(), c.countAfter) << c.timestamp;
    }
    EXPECT_EQ(queue.PullBuffer(ZRAVTimestamp(-1), nullptr, true), ZRAVResult::ErrNullPointer);
}

TEST_F(ZRAVThreadedBufferQueueTest, PullAudioBufferNeedsTheQueuedDuration)
{
    Q queue("pull audio", Q::kPull, 30, 0);
    queue.Init(nullptr);
    std::shared_ptr<ZRAVAudioBuffer> out;
    EXPECT_EQ(queue.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(10000)), ZRAVResult::ErrNoData);
    queue.AddBuffer(Buffer(0, 10000));
    // A duration longer than what is queued is refused and nothing is removed. The frame-count
    // overload is not implemented on this queue.
    EXPECT_EQ(queue.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(20000)), ZRAVResult::ErrInsufficientMemory);
    EXPECT_EQ(queue.GetBufferCount(), 1);
    EXPECT_EQ(queue.PullAudioBuffer(ZRAVTimestamp(-1), &out, int64_t(480)), ZRAVResult::ErrNotImplemented);
    EXPECT_EQ(queue.PullAudioBuffer(ZRAVTimestamp(-1), nullptr, ZRAVDuration(10000)), ZRAVResult::ErrNullPointer);
    ASSERT_EQ(queue.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(10000)), ZRAVResult::Ok);
    EXPECT_EQ(out->GetTimestamp().GetUSeconds(), 0);
    EXPECT_EQ(queue.GetBufferCount(), 0);

    auto other = std::make_shared<OtherMediaBuffer>();
    other->SetTimestamp(ZRAVTimestamp(0));
    queue.AddBuffer(other);
    // The non-audio buffer is refused with ErrInvalidCast but is still removed.
    EXPECT_EQ(queue.PullAudioBuffer(ZRAVTimestamp(-1), &out, ZRAVDuration(0)), ZRAVResult::ErrInvalidCast);
    EXPECT_EQ(queue.GetBufferCount(), 0);
}

TEST_F(ZRAVThreadedBufferQueueTest, DropBuffersBefore)
{
    struct DropCase
    {
        const char* what;
        bool preserve;
        int64_t until;
        int expected;
        std::vector<int64_t> remaining;
    };
    // Buffers of 10 ms at 0, 10, 20 ms.
    const DropCase cases[] = {
        {"nothing before", false, 10000, ZRAVResult::OkNoDataChanged, {0, 10000, 20000}},
        {"end covers the time", false, 19999, ZRAVResult::Ok, {10000, 20000}},
        {"end reaches exactly", false, 20000, ZRAVResult::Ok, {10000, 20000}},
        {"all but the last", false, 25000, ZRAVResult::Ok, {20000}},
        {"all", false, 100000, ZRAVResult::Ok, {}},
        {"preserve keeps the last, moved", true, 100000, ZRAVResult::Ok, {100000}},
    };
    // A buffer goes only if its end (stamp + 10 ms) is before the time. At 10000 and 20000, a
    // buffer ending exactly there stays. In preserve mode the last buffer stays with its stamp
    // moved to the drop time.
    for (const auto& c : cases)
    {
        Q queue("drop", Q::kPull, 30, 0);
        queue.SetPreserveBuffer(c.preserve);
        for (int64_t t : {0, 10000, 20000})
            queue.AddBuffer(Buffer(t));
        EXPECT_EQ(queue.DropBuffersBefore(ZRAVTimestamp(c.until)), c.expected) << c.what;
        EXPECT_EQ(Timestamps(queue), c.remaining) << c.what;
    }

    Q empty("empty", Q::kPull, 30, 0);
    // An empty queue reports no change.
    EXPECT_EQ(empty.DropBuffersBefore(ZRAVTimestamp(5)), ZRAVResult::OkNoDataChanged);
}

TEST_F(ZRAVThreadedBufferQueueTest, FlushKeepsTheNewestInPreserveMode)
{
    Q queue("flush", Q::kPull, 30, 0);
    for (int64_t t : {0, 10000, 20000})
        queue.AddBuffer(Buffer(t));
    queue.SetPreserveBuffer(true);
    // In preserve mode Flush keeps only the newest buffer.
    queue.Flush();
    EXPECT_EQ(Timestamps(queue), std::vector<int64_t>{20000});
    queue.SetPreserveBuffer(false);
    queue.AddBuffer(Buffer(0));
    queue.Flush();
    EXPECT_EQ(queue.GetBufferCount(), 0);
}

// The lock-free answer to "is this the buffer queued last" follows the back
// of the queue through every operation that changes the queue, with the
// queue's own contents (PullBuffer without removing) as the reference.
TEST_F(ZRAVThreadedBufferQueueTest, IsNewestFollowsTheBackOfTheQueueThroughEveryChange)
{
    // A limit of 3 means the four adds later on force one drop.
    Q queue("newest", Q::kPull, 3, 0);
    queue.SetMaxBuffers(3);
    queue.Init(nullptr);
    std::vector<std::shared_ptr<ZRAVAudioBuffer>> buffers;
    for (int i = 0; i < 8; ++i)
        buffers.push_back(Buffer(i * 10000));
    // Which of the buffers is at the back, found through the queue's own
    // operations: the last one whose time stamp counts among the queued.
    auto check = [&](const char* step)
    {
        const int count = queue.GetBufferCount();
        std::shared_ptr<ZRAVMediaBuffer> back;
        for (const auto& buffer : buffers)
            if (count > 0 && queue.IsQueued(buffer.get()) && queue.CountBuffersUpTo(buffer->GetTimestamp()) == count)
                back = buffer;
        for (const auto& buffer : buffers)
            EXPECT_EQ(queue.IsNewest(buffer.get()), buffer == back)
                << step << ", buffer at " << buffer->GetTimestamp().GetUSeconds();
        // A null pointer is never the newest.
        EXPECT_FALSE(queue.IsNewest(nullptr)) << step;
    };
    std::shared_ptr<ZRAVMediaBuffer> out;
    check("empty");
    queue.AddBuffer(buffers[0]);
    queue.AddBuffer(buffers[1]);
    check("two added");
    ASSERT_EQ(queue.PullBuffer(ZRAVTimestamp(-1), &out, false), ZRAVResult::Ok);
    check("oldest read, kept");
    ASSERT_EQ(queue.PullBuffer(ZRAVTimestamp(-1), &out, true), ZRAVResult::Ok);
    check("oldest pulled");
    ASSERT_EQ(queue.PullBuffer(ZRAVTimestamp(-1), &out, true), ZRAVResult::Ok);
    check("last pulled");
    for (int i = 2; i < 6; ++i)
        queue.AddBuffer(buffers[static_cast<size_t>(i)]);
    // The dropped buffer is chosen at random, but the newest added is kept, so there is still one
    // answer.
    check("full, one dropped at random");
    ASSERT_EQ(queue.DropBuffersBefore(ZRAVTimestamp(1000000)), ZRAVResult::Ok);
    check("all dropped as old");
    queue.AddBuffer(buffers[6]);
    queue.AddBuffer(buffers[7]);
    queue.SetPreserveBuffer(true);
    queue.Flush();
    check("flushed, newest preserved");
    // The buffer kept by preserve mode survives the drop, which reports no change.
    ASSERT_EQ(queue.DropBuffersBefore(ZRAVTimestamp(1000000)), ZRAVResult::OkNoDataChanged);
    check("preserved past a drop");
    queue.SetPreserveBuffer(false);
    queue.Flush();
    check("flushed");
    queue.AddBuffer(buffers[0]);
    // Deinit empties the queue, so no buffer may count as newest afterwards.
    queue.Deinit();
    check("deinitialised");
}

TEST_F(ZRAVThreadedBufferQueueTest, CountsDurationsAndSizes)
{
    Q queue("count", Q::kPull, 30, 100);
    // An empty queue gives a duration of -1. With buffers queued, -1 gives 0 and 25000 gives
    // 30000, the full durations of the buffers stamped at or before it.
    EXPECT_EQ(queue.GetDurationUpTo(ZRAVTimestamp(0)).GetUSeconds(), -1);
    for (int64_t t : {0, 10000, 20000})
        queue.AddBuffer(Buffer(t));
    EXPECT_EQ(queue.CountBuffersUpTo(ZRAVTimestamp(-1)), 0);
    EXPECT_EQ(queue.CountBuffersUpTo(ZRAVTimestamp(10000)), 2);
    EXPECT_EQ(queue.GetDurationUpTo(ZRAVTimestamp(-1)).GetUSeconds(), 0);
    EXPECT_EQ(queue.GetDurationUpTo(ZRAVTimestamp(25000)).GetUSeconds(), 30000);

    // The size comes from the constructor's last argument. EnsureSize raises it but does not lower
    // it.
    queue.EnsureSize(50);
    EXPECT_EQ(queue.GetSize(), 100);
    queue.EnsureSize(200);
    EXPECT_EQ(queue.GetSize(), 200);

    EXPECT_EQ(queue.GetQueueStatistics(nullptr), ZRAVResult::ErrNullPointer);
    ZRAVQueueStatistics statistics;
    ASSERT_EQ(queue.GetQueueStatistics(&statistics), ZRAVResult::Ok);
    EXPECT_EQ(statistics.queuedBuffers, 3u);
    // 3 × 3840 bytes of stereo float.
    EXPECT_EQ(statistics.queuedBytes, 3 * 3840);
    EXPECT_EQ(statistics.firstTimestamp.GetUSeconds(), 0);
    EXPECT_EQ(statistics.lastTimestamp.GetUSeconds(), 20000);
}

TEST_F(ZRAVThreadedBufferQueueTest, DelayHoldsBuffersBack)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    Q queue("delay", Q::kThreaded, 30, 0);
    // The delay counts from each buffer's stamp, so buffers stamped from Now arrive at least 50 ms
    // and 70 ms after it.
    queue.SetDelayMsec(50);
    queue.Init(delegate);
    const ZRAVTimestamp stamped = ZRAVTimestamp::Now();
    queue.AddBuffer(Buffer(stamped.GetUSeconds()));
    queue.AddBuffer(Buffer(stamped.GetUSeconds() + 20000));
    ASSERT_TRUE(mediatest::WaitFor([&] { return delegate->Count() == 2; }));
    const auto deliveries = delegate->Deliveries();
    EXPECT_GE((deliveries[0].at - stamped).GetUSeconds(), 50000);
    EXPECT_GE((deliveries[1].at - stamped).GetUSeconds(), 70000);

    // Lowering the delay releases a held buffer without waiting out the
    // old one.
    queue.SetDelayMsec(100000);
    queue.AddBuffer(Buffer(ZRAVTimestamp::Now().GetUSeconds()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Under the 100000 ms delay the third buffer is still held after 20 ms.
    EXPECT_EQ(delegate->Count(), 2u);
    queue.SetDelayMsec(0);
    EXPECT_TRUE(mediatest::WaitFor([&] { return delegate->Count() == 3; }));
}
