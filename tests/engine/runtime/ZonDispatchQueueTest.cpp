/*
 * Tests ZonDispatchQueue, a named queue whose worker threads run dispatched tasks. The cases cover
 * ordering with one worker, dispatching from inside a task, destruction while a task runs and
 * others wait, worker counts of zero to four, refusal of empty tasks, INF logging, and destruction
 * from the queue's own worker. Threads are coordinated with Gate objects, which hold a task until
 * opened, and results are polled with WaitUntil rather than fixed sleeps. Tasks capture
 * shared-pointer tokens so that dropped tasks show up: use_count returns to one once the queue has
 * released its copies.
 */
#include "ZonDispatchQueue.h"

#include "support/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using threadtest::Gate;
using threadtest::LogCapture;
using threadtest::WaitUntil;

namespace
{
// A record of events from tasks, in the order they happened.
class Journal
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    // Returns a copy taken under the lock, so a caller compares a snapshot that other threads can
    // no longer change.
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
    }

private:
    // Mutable so the const readers Events and Size can still lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// Switches INF of the queue's log channel for the life of the object.
class InfoSwitch
{
public:
    // The constructor records whether INF was on before switching it, and the destructor restores
    // that state, so one test's setting does not carry into the next.
    explicit InfoSwitch(bool on) : m_channel(threadtest::FindLogChannel("ZRAVManager"))
    {
        m_wasOn = ZonLog_IsEnabled(m_channel, ZON_LOG_INF);
        ZonLog_SetLevelEnabled(m_channel, ZON_LOG_INF, on);
    }
    ~InfoSwitch() { ZonLog_SetLevelEnabled(m_channel, ZON_LOG_INF, m_wasOn); }
    // A negative value means the lookup found no channel of that name; the logging test asserts it
    // is not negative.
    int Channel() const { return m_channel; }

private:
    int m_channel;
    bool m_wasOn = false;
};
} // namespace

TEST(ZonDispatchQueueTest, OneWorkerRunsTasksInDispatchOrderOneAfterAnother)
{
    Journal journal;
    // One worker thread, so two tasks can never overlap.
    ZonDispatchQueue queue("ordered", 1);
    Gate hold;
    // The first task holds the worker until all three are queued.
    queue.Dispatch([&] { hold.Wait(); });
    for (const char* name : {"A", "B", "C"})
    {
        const std::string task = name;
        queue.Dispatch(
            [&journal, task]
            {
                journal.Add(task + " start");
                // The sleep widens the gap between start and end, so overlapping tasks would
                // interleave their lines and fail the comparison.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                journal.Add(task + " end");
            });
    }
    hold.Open();
    // Three tasks each add two events, six in all.
    ASSERT_TRUE(WaitUntil([&] { return journal.Size() == 6; }));
    const std::vector<std::string> expected = {"A start", "A end", "B start", "B end", "C start", "C end"};
    EXPECT_EQ(expected, journal.Events());
}

TEST(ZonDispatchQueueTest, TaskDispatchingToItsOwnQueueRunsItAfterTheTasksQueuedBefore)
{
    Journal journal;
    ZonDispatchQueue queue("reentrant", 1);
    Gate hold;
    queue.Dispatch(
        [&]
        {
            hold.Wait();
            journal.Add("A");
            // Dispatching from a task must not block on the queue's lock.
            queue.Dispatch([&] { journal.Add("D"); });
            // This is recorded right after the nested Dispatch returns, and before B runs, which
            // shows the call returned without waiting for D.
            journal.Add("A dispatched D");
        });
    queue.Dispatch([&] { journal.Add("B"); });
    // A named std::function is passed here rather than a temporary lambda.
    const std::function<void()> taskC = [&] { journal.Add("C"); };
    queue.Dispatch(taskC);
    hold.Open();
    ASSERT_TRUE(WaitUntil([&] { return journal.Size() == 5; }));
    // D was queued while A ran, so it sits behind B and C, which were queued before the gate
    // opened.
    const std::vector<std::string> expected = {"A", "A dispatched D", "B", "C", "D"};
    EXPECT_EQ(expected, journal.Events());
}

TEST(ZonDispatchQueueTest, DestructionWaitsForTheRunningTaskAndDropsTheQueuedOnes)
{
    // INF must be on, because the test waits for the destructor's INF-level join message.
    InfoSwitch info(true);
    LogCapture log;
    auto queue = std::make_unique<ZonDispatchQueue>("draining", 1);
    Gate started;
    Gate release;
    std::atomic<bool> longTaskDone{false};
    queue->Dispatch(
        [&]
        {
            started.Open();
            release.Wait();
            longTaskDone = true;
        });
    // Waiting until the worker is inside the long task ensures the 100 tasks below stay queued
    // instead of running.
    ASSERT_TRUE(started.Wait());

    // Each queued task holds a reference to the token while it exists.
    auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i)
    {
        queue->Dispatch([token, &ran] { ++ran; });
    }
    // 101 is the local token plus one copy held by each of the 100 queued tasks.
    EXPECT_EQ(101, token.use_count());

    std::atomic<bool> destroyed{false};
    // The reset runs on its own thread because the destructor blocks on the held worker.
    std::thread destroyer(
        [&]
        {
            queue.reset();
            destroyed = true;
        });
    // The destructor has set quit once it announces the join.
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("Destructor for draining: joining thread 0 until completion"); }));
    // Still blocked, because the worker is waiting on release.
    EXPECT_FALSE(destroyed);
    release.Open();
    destroyer.join();

    EXPECT_TRUE(longTaskDone);
    // No queued task ran: destruction discarded all 100.
    EXPECT_EQ(0, ran);
    // Only the local reference remains, so the discarded tasks were destroyed along with their
    // captures.
    EXPECT_EQ(1, token.use_count());
}

TEST(ZonDispatchQueueTest, IdleQueuesAreDestroyedWhateverTheirWorkerCount)
{
    for (unsigned workers : {0u, 1u, 3u})
    {
        SCOPED_TRACE(workers);
        auto token = std::make_shared<int>(0);
        {
            ZonDispatchQueue queue("idle", workers);
            // With zero workers the queue accepts a task, but nothing ever runs it.
            if (workers == 0)
            {
                // Accepted, never run, dropped with the queue.
                queue.Dispatch([token] { FAIL() << "a queue without workers ran a task"; });
                EXPECT_EQ(2, token.use_count());
            }
        }
        // Back to one after the queue's scope ends, whatever the worker count.
        EXPECT_EQ(1, token.use_count());
    }
}

TEST(ZonDispatchQueueTest, SeveralWorkersRunEveryTask)
{
    std::atomic<int> ran{0};
    {
        ZonDispatchQueue queue("pool", 4);
        for (int i = 0; i < 200; ++i)
        {
            queue.Dispatch([&ran] { ++ran; });
        }
        // The test waits for all 200 before the scope ends, because destruction drops any tasks
        // still queued.
        ASSERT_TRUE(WaitUntil([&] { return ran.load() == 200; }));
    }
    EXPECT_EQ(200, ran);
}

TEST(ZonDispatchQueueTest, EmptyTaskIsRefusedAndTheQueueGoesOn)
{
    LogCapture log;
    std::atomic<bool> ran{false};
    ZonDispatchQueue queue("empties", 1);
    // Both a temporary and a named empty function are refused, each with one log line, which gives
    // the count of 2 below.
    queue.Dispatch(std::function<void()>());
    const std::function<void()> empty;
    queue.Dispatch(empty);
    // A real task after the refusals still runs, so a refusal leaves the worker serving the queue.
    queue.Dispatch([&] { ran = true; });
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
    EXPECT_EQ(2u, log.Matching("Empty task for empties refused").size());
}

TEST(ZonDispatchQueueTest, LogsConstructionAndDestructionOnlyWithInfoOn)
{
    for (bool on : {true, false})
    {
        SCOPED_TRACE(on);
        // INF is set before the queue exists, so both the construction and destruction lines fall
        // under this setting.
        InfoSwitch info(on);
        ASSERT_GE(info.Channel(), 0);
        LogCapture log;
        {
            ZonDispatchQueue queue("levels", 2);
        }
        // With two workers, the destructor announces a join for threads 0 and 1.
        const std::vector<std::string> expected = {
            "Creating dispatch queue for levels: threads: 2",
            "Destructor for levels: destroying dispatch threads...",
            "Destructor for levels: joining thread 0 until completion",
            "Destructor for levels: joining thread 1 until completion",
        };
        for (const std::string& text : expected)
        {
            EXPECT_EQ(on, log.Contains(text)) << text;
        }
        if (!on)
        {
            // With INF off, no captured line names the queue at all.
            EXPECT_TRUE(log.Matching("levels").empty());
        }
    }
}

// A task that destroys its own queue: the worker cannot join itself, so it
// is let go, finishes its task and ends; queued tasks are dropped.
TEST(ZonDispatchQueueTest, QueueDestroyedOnItsOwnWorkerLetsTheWorkerGo)
{
    LogCapture log;
    // Allocated with plain new because the task itself deletes the queue; an owning smart pointer
    // would delete it a second time.
    auto* queue = new ZonDispatchQueue("self-destroying", 1);
    Gate hold;
    std::atomic<bool> afterDelete{false};
    auto token = std::make_shared<int>(0);
    std::atomic<int> laterRan{0};
    queue->Dispatch(
        [&]
        {
            hold.Wait();
            delete queue;
            // The worker goes on running this task with the queue gone.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            afterDelete = true;
        });
    // This task is queued behind the deleting one, so the deletion drops it: laterRan stays 0 and
    // its token copy is released.
    queue->Dispatch([token, &laterRan] { ++laterRan; });
    hold.Open();
    // afterDelete shows the worker carried on after the destructor returned on that same thread.
    ASSERT_TRUE(WaitUntil([&] { return afterDelete.load(); }));
    EXPECT_TRUE(log.Contains("Destructor for self-destroying called on its own thread 0: thread detached"));
    EXPECT_EQ(0, laterRan);
    // Polled, since the token copy held by the dropped task is released by the queue's teardown
    // rather than at a fixed moment.
    EXPECT_TRUE(WaitUntil([&] { return token.use_count() == 1; }));
}
