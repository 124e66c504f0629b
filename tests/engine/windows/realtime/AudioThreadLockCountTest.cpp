// mixora: no-unity-build (replaces the C library's lock functions for the whole program)
// Once the audio path runs, each audio thread takes at most two locks per
// buffer: the capture units' threads per packet (with what they push into
// the render bridge or the PCM mixer), the render unit's thread per cycle,
// and a pull of the mixer's bus. Every mutex and read-write lock
// acquisition that the engine's code makes in this test program is counted
// per thread (the simulated machine's own locks, in its library, stand for
// the system's and are left out); a window of a few hundred buffers after a
// warm-up gives the counts per buffer.

#include "support/RealtimeTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{
using namespace realtime_test;

struct LockTag
{
};
using Locks = PerThreadCounts<LockTag>;

// The most locks an audio thread may take per buffer, and what work that
// runs a few times a second (statistics, throttled logs) may add: one lock
// per ten buffers.
constexpr double kMostLocksPerBuffer = 2.0;
constexpr double kPeriodicAllowance = 0.1;

class AudioThreadLockCountTest : public RealtimeFixture
{
protected:
    void SetUp() override
    {
        if (kSanitized)
            GTEST_SKIP() << "the sanitizers intercept the lock functions themselves";
        RealtimeFixture::SetUp();
    }

    // Checks the locks per buffer of every thread but the test's: a capture
    // thread's per packet it delivered (at most `captureBudget`), any other
    // thread's per render cycle (the render unit's is the only other one
    // that runs per buffer; at most `renderBudget`); and the locks that the
    // mixer's pulls took, per pull (at most two).
    CountedWindow LocksPerBufferAtMost(const std::string& scenario, double captureBudget,
                                       double renderBudget = kMostLocksPerBuffer)
    {
        CountedWindow window;
        window.open = [this] { Locks::Snapshot(m_before); };
        window.close = [this, scenario, captureBudget, renderBudget](const WindowProgress& progress)
        {
            Locks::Snapshot(m_after);
            for (const ThreadEvents& thread : Moved<LockTag>(m_before, m_after))
            {
                std::cout << scenario << ": " << Describe(thread, "locks");
                if (thread.tid == getpid())
                    continue;
                int64_t buffers = progress.renderCycles;
                double budget = renderBudget;
                const char* role = "render";
                for (const ThreadEvents& capture : progress.captures)
                    if (capture.tid == thread.tid)
                    {
                        buffers = capture.events;
                        budget = captureBudget;
                        role = "capture";
                    }
                ASSERT_GT(buffers, 0) << scenario
                                      << ": a thread took locks, but no buffer moved: " << Describe(thread, "locks");
                const double perBuffer = static_cast<double>(thread.events) / static_cast<double>(buffers);
                std::cout << "  " << role << " thread, " << buffers << " buffers: " << perBuffer
                          << " locks per buffer\n";
                EXPECT_LE(perBuffer, budget + kPeriodicAllowance)
                    << scenario << ", " << role << " thread: " << Describe(thread, "locks") << "over " << buffers
                    << " buffers";
            }
            if (m_pulls > 0)
            {
                const double perPull = static_cast<double>(m_pullLocks) / static_cast<double>(m_pulls);
                std::cout << scenario << ": mixer pull: " << perPull << " locks per pull\n";
                EXPECT_LE(perPull, kMostLocksPerBuffer + kPeriodicAllowance)
                    << scenario << ": " << m_pullLocks << " locks in " << m_pulls << " pulls of the mixer";
            }
        };
        window.beforePull = [this] { m_pullStart = Locks::OfThisThread(); };
        window.afterPull = [this]
        {
            m_pullLocks += Locks::OfThisThread() - m_pullStart;
            ++m_pulls;
        };
        return window;
    }

    std::vector<int64_t> m_before = std::vector<int64_t>(Locks::kSlots);
    std::vector<int64_t> m_after = std::vector<int64_t>(Locks::kSlots);
    int64_t m_pullStart = 0;
    int64_t m_pullLocks = 0;
    int64_t m_pulls = 0;
};

// The capture thread keeps to two locks per packet, the render thread to
// two per cycle (the converter's pull mutex and the ring's consumer mutex;
// the converter makes its last buffer new again instead of asking the pool
// for a block).
TEST_F(AudioThreadLockCountTest, CaptureIntoRenderAtOneRateTakesAtMostTwoLocksPerPacketAndPerCycle)
{
    RunBridge(48000, LocksPerBufferAtMost("48 kHz into 48 kHz", kMostLocksPerBuffer, kMostLocksPerBuffer));
}

TEST_F(AudioThreadLockCountTest, CaptureIntoRenderWithResamplingTakesAtMostTwoLocksPerPacketAndPerCycle)
{
    RunBridge(44100, LocksPerBufferAtMost("44.1 kHz into 48 kHz", kMostLocksPerBuffer, kMostLocksPerBuffer));
}

// The mixer's pull keeps to two locks, and so does every capture thread
// that delivers into the mixer: its slot's mutex, which no other capture
// thread takes, and, for the mix that starts a new bus buffer, the output
// queue's mutex to queue it. The slots routed to one bus share no mutex (an
// addition that finds the bus busy is left to the thread mixing there, who
// may thus queue another slot's new bus buffer for it; a thread still
// queues at most one new bus buffer per packet on average), and an addition
// into a buffer that is still queued takes no queue lock to find that out.
TEST_F(AudioThreadLockCountTest, EightInputMixPullTakesAtMostTwoLocksAndItsInputsNoMoreThanToday)
{
    constexpr double kMixerInputLocksToday = 2.0;
    RunEightInputMix(LocksPerBufferAtMost("8-input mix", kMixerInputLocksToday));
}
} // namespace

// Every mutex and read-write lock acquisition of the process goes through
// these: the C library's lock functions are replaced for this program
// (CZonThreadMutex, std::mutex and std::shared_mutex all end up here) and
// each acquisition from the engine's code is counted for its thread before
// the C library takes the lock; a try counts only when it succeeds.
#if !MIXORA_SANITIZED_RUNTIME
// The engine is linked into this program; the simulated machine and the
// system libraries are not. A lock counts when its call comes from the
// program's own code.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace
{
inline void CountIfEngine(const void* caller) noexcept
{
    const char* at = static_cast<const char*>(caller);
    if (at >= __executable_start && at < etext)
        Locks::Count();
}
} // namespace

// The C library's own entry points, under the names that it keeps for
// programs of its first x86-64 version (they are not declared in a header).
__asm__(".symver LibcMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver LibcMutexTryLock,__pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver LibcRwlockRdLock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver LibcRwlockWrLock,__pthread_rwlock_wrlock@GLIBC_2.2.5");
__asm__(".symver LibcRwlockTryRdLock,__pthread_rwlock_tryrdlock@GLIBC_2.2.5");
__asm__(".symver LibcRwlockTryWrLock,__pthread_rwlock_trywrlock@GLIBC_2.2.5");
extern "C"
{
    int LibcMutexLock(pthread_mutex_t* mutex);
    int LibcMutexTryLock(pthread_mutex_t* mutex);
    int LibcRwlockRdLock(pthread_rwlock_t* lock);
    int LibcRwlockWrLock(pthread_rwlock_t* lock);
    int LibcRwlockTryRdLock(pthread_rwlock_t* lock);
    int LibcRwlockTryWrLock(pthread_rwlock_t* lock);

    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        CountIfEngine(__builtin_return_address(0));
        return LibcMutexLock(mutex);
    }
    int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        const int result = LibcMutexTryLock(mutex);
        if (result == 0)
            CountIfEngine(__builtin_return_address(0));
        return result;
    }
    int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
    {
        CountIfEngine(__builtin_return_address(0));
        return LibcRwlockRdLock(lock);
    }
    int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
    {
        CountIfEngine(__builtin_return_address(0));
        return LibcRwlockWrLock(lock);
    }
    int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) noexcept
    {
        const int result = LibcRwlockTryRdLock(lock);
        if (result == 0)
            CountIfEngine(__builtin_return_address(0));
        return result;
    }
    int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) noexcept
    {
        const int result = LibcRwlockTryWrLock(lock);
        if (result == 0)
            CountIfEngine(__builtin_return_address(0));
        return result;
    }
}
#endif
