// mixora: no-unity-build (names also used by a neighbouring test file: Probe)
#include "CZonThread.h"

#include "ZonSystem.h"
#include "support/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>

using threadtest::Gate;
using threadtest::LogCapture;
using threadtest::WaitUntil;

namespace
{
// What a test callback sees and reports. Lives longer than the thread
// object, so a callback that outlives its object can still finish.
struct Probe
{
    CZonThread* thread = nullptr;
    std::atomic<int> calls{0};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> returned{false};
    std::atomic<int32_t> idInside{-1};
    std::atomic<int32_t> reportedId{-2};
    Gate release;
};

uint32_t ReturnAtOnce(void* user)
{
    auto* probe = static_cast<Probe*>(user);
    ++probe->calls;
    probe->returned = true;
    return 7;
}

// Polls the stop request as a well-behaved worker does.
uint32_t WatchStop(void* user)
{
    auto* probe = static_cast<Probe*>(user);
    ++probe->calls;
    probe->idInside = ZonThread_GetCurrentThreadId();
    probe->reportedId = probe->thread->GetThreadId();
    while (!probe->thread->IsStopRequested())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    probe->sawStop = true;
    probe->returned = true;
    return 0;
}

// Ignores the stop request until the test opens the gate; never touches
// the thread object.
uint32_t IgnoreStop(void* user)
{
    auto* probe = static_cast<Probe*>(user);
    ++probe->calls;
    probe->release.Wait();
    probe->returned = true;
    return 0;
}

// Destroys its own thread object, then goes on running.
uint32_t DeleteOwnObject(void* user)
{
    auto* probe = static_cast<Probe*>(user);
    ++probe->calls;
    probe->release.Wait();
    delete probe->thread;
    probe->thread = nullptr;
    probe->returned = true;
    return 0;
}

// A thread object that reports its destruction.
class ReportingThread : public CZonThread
{
public:
    ReportingThread(std::atomic<bool>* destroyed) : CZonThread(true), m_destroyed(destroyed) {}
    ~ReportingThread() override { *m_destroyed = true; }

private:
    std::atomic<bool>* m_destroyed;
};
} // namespace

TEST(CZonThreadTest, CallbackThatReturnsAtOnceEndsAndStopsWithoutWaiting)
{
    Probe probe;
    CZonThread thread;
    ASSERT_TRUE(thread.Start(&ReturnAtOnce, &probe, "quick"));
    EXPECT_TRUE(thread.IsStarted());
    EXPECT_EQ("quick", thread.GetName());
    EXPECT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(1, probe.calls);
    EXPECT_EQ(-1, thread.GetThreadId());

    LogCapture log;
    EXPECT_TRUE(thread.StopThread(10000, false));
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(log.Matching("could not be stopped").empty());
}

TEST(CZonThreadTest, NullCallbackIsRefused)
{
    CZonThread thread;
    EXPECT_FALSE(thread.Start(nullptr, nullptr, "none"));
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ("", thread.GetName());
}

TEST(CZonThreadTest, StopOfAnObjectNeverStartedSucceedsSilently)
{
    LogCapture log;
    CZonThread thread;
    EXPECT_TRUE(thread.StopThread(-1, false));
    EXPECT_TRUE(thread.StopThread(0, true));
    EXPECT_TRUE(thread.IsStopRequested());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(CZonThreadTest, StopWithoutLimitEndsAWatchingCallback)
{
    Probe probe;
    CZonThread thread;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Start(&WatchStop, &probe, nullptr));
    EXPECT_EQ("", thread.GetName());
    EXPECT_TRUE(thread.IsStarted());
    // Start waits a bounded time for the thread to run; on a busy machine
    // the thread may be scheduled only after Start gave up waiting.
    ASSERT_TRUE(WaitUntil([&] { return thread.IsRunning(); }));
    EXPECT_FALSE(thread.IsStopRequested());
    ASSERT_TRUE(WaitUntil([&] { return probe.reportedId != -2; }));
    EXPECT_EQ(probe.idInside.load(), probe.reportedId.load());

    EXPECT_TRUE(thread.StopThread(-1, false));
    EXPECT_TRUE(probe.sawStop);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(-1, thread.GetThreadId());
    // The request stays set until the next start.
    EXPECT_TRUE(thread.IsStopRequested());
}

TEST(CZonThreadTest, RestartAfterStopRunsTheNewCallback)
{
    Probe first;
    Probe second;
    CZonThread thread;
    first.thread = &thread;
    second.thread = &thread;
    ASSERT_TRUE(thread.Start(&WatchStop, &first, "first"));
    ASSERT_TRUE(thread.StopThread(10000, false));

    ASSERT_TRUE(thread.Start(&WatchStop, &second, "second"));
    EXPECT_FALSE(thread.IsStopRequested());
    EXPECT_EQ("second", thread.GetName());
    EXPECT_TRUE(thread.StopThread(10000, false));
    EXPECT_EQ(1, first.calls);
    EXPECT_EQ(1, second.calls);
}

TEST(CZonThreadTest, StartWhileTheCallbackRunsIsRefused)
{
    Probe probe;
    Probe other;
    CZonThread thread;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Start(&WatchStop, &probe, "busy"));
    LogCapture log;
    EXPECT_FALSE(thread.Start(&ReturnAtOnce, &other, "other"));
    EXPECT_TRUE(log.Contains("(busy) is still running"));
    EXPECT_EQ("busy", thread.GetName());
    EXPECT_TRUE(thread.StopThread(10000, false));
    EXPECT_EQ(0, other.calls);
}

TEST(CZonThreadTest, StartAfterTheCallbackReturnedCollectsTheOldThread)
{
    Probe first;
    Probe second;
    CZonThread thread;
    ASSERT_TRUE(thread.Start(&ReturnAtOnce, &first, "one"));
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    ASSERT_TRUE(thread.Start(&ReturnAtOnce, &second, "two"));
    EXPECT_TRUE(WaitUntil([&] { return second.returned.load(); }));
    EXPECT_TRUE(thread.StopThread(10000, false));
}

// A callback that ignores the request: the stop gives up after its time-out,
// the object is reset, and the thread, let go, later ends without touching
// the object, even once the object is gone.
TEST(CZonThreadTest, StopOfACallbackIgnoringTheRequestTimesOutAndLetsGo)
{
    struct Case
    {
        bool force;
        bool destroyBeforeRelease;
    };
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, true}})
    {
        SCOPED_TRACE(testing::Message() << "force " << c.force << " destroy first " << c.destroyBeforeRelease);
        Probe probe;
        auto thread = std::make_unique<CZonThread>();
        ASSERT_TRUE(thread->Start(&IgnoreStop, &probe, "stubborn"));
        const int32_t id = thread->GetThreadId();

        LogCapture log;
        EXPECT_FALSE(thread->StopThread(50, c.force));
        EXPECT_FALSE(thread->IsRunning());
        EXPECT_FALSE(thread->IsStarted());
        EXPECT_EQ(-1, thread->GetThreadId());
        EXPECT_FALSE(probe.returned);

        char expected[128];
        std::snprintf(expected, sizeof expected, "ZON thread %d (0x%04X) (stubborn) could not be stopped.", id,
                      static_cast<unsigned>(id));
        EXPECT_EQ(c.force ? 2u : 1u, log.Matching(expected).size());
        EXPECT_EQ(c.force, log.Contains("could not be stopped. Force kill it"));
        EXPECT_EQ(c.force, log.Contains("Force kill: TerminateThread() returned with FALSE"));

        if (c.destroyBeforeRelease)
        {
            thread.reset();
        }
        probe.release.Open();
        EXPECT_TRUE(WaitUntil([&] { return probe.returned.load(); }));
        if (!c.destroyBeforeRelease)
        {
            // The late end of the old thread leaves the object stopped.
            EXPECT_TRUE(WaitUntil([&] { return probe.returned.load(); }));
            EXPECT_FALSE(thread->IsRunning());
            EXPECT_TRUE(thread->StopThread(10000, false));
        }
    }
}

// The destructor waits 10 s for a callback that ignores the request, warns,
// and lets the thread go.
TEST(CZonThreadTest, DestructorGivesUpOnACallbackIgnoringTheRequest)
{
    Probe probe;
    LogCapture log;
    {
        CZonThread thread;
        ASSERT_TRUE(thread.Start(&IgnoreStop, &probe, "lingering"));
    }
    EXPECT_TRUE(log.Contains("(lingering) could not be stopped."));
    EXPECT_FALSE(probe.returned);
    probe.release.Open();
    EXPECT_TRUE(WaitUntil([&] { return probe.returned.load(); }));
}

TEST(CZonThreadTest, AutoDeleteObjectDestroysItselfWhenTheCallbackReturns)
{
    Probe probe;
    std::atomic<bool> destroyed{false};
    auto* thread = new ReportingThread(&destroyed);
    probe.thread = thread;
    ASSERT_TRUE(thread->Start(&WatchStop, &probe, "self-deleting"));
    thread->RequestStop();
    // The owner does not touch the object after this point.
    EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }));
    EXPECT_TRUE(probe.sawStop);
}

static uint32_t EndAtOnce(void*)
{
    return 0;
}

// A callback that ends at once races its object's deletion against the end
// of Start; Start must not write to an object its thread already deleted
// (AddressSanitizer reports it when it does).
TEST(CZonThreadTest, AutoDeleteThreadThatEndsAtOnceOutlivesNoStart)
{
    for (int i = 0; i < 200; ++i)
    {
        std::atomic<bool> destroyed{false};
        auto* thread = new ReportingThread(&destroyed);
        ASSERT_TRUE(thread->Start(&EndAtOnce, nullptr, "ends at once"));
        ASSERT_TRUE(WaitUntil([&] { return destroyed.load(); }));
    }
}

TEST(CZonThreadTest, ObjectDestroyedByItsOwnCallbackDetachesInsteadOfWaiting)
{
    Probe probe;
    probe.thread = new CZonThread();
    ASSERT_TRUE(probe.thread->Start(&DeleteOwnObject, &probe, "suicidal"));
    LogCapture log;
    probe.release.Open();
    ASSERT_TRUE(WaitUntil([&] { return probe.returned.load(); }));
    EXPECT_TRUE(log.Contains("(suicidal) destroyed on its own thread"));
    EXPECT_FALSE(log.Contains("could not be stopped"));
}

TEST(CZonThreadTest, SetNameKeepsThePrefixedNameUpTo127Characters)
{
    struct Case
    {
        const char* name;
        std::string expected;
    };
    const std::string longName(200, 'n');
    const Case cases[] = {
        {"worker", "ZON worker"},
        {nullptr, "ZON "},
        {"", "ZON "},
        {longName.c_str(), "ZON " + std::string(123, 'n')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        std::string full;
        char systemName[64] = {};
        std::thread worker(
            [&]
            {
                ZonThread_SetName(c.name);
                full = ZonThread_GetName();
                pthread_getname_np(pthread_self(), systemName, sizeof systemName);
            });
        worker.join();
        EXPECT_EQ(c.expected, full);
        EXPECT_EQ(c.expected.substr(0, 15), systemName);
    }
}
