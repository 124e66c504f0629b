// mixora: no-unity-build (replaces the C library allocator for the whole program)
// Once the audio path runs, no thread takes memory from the heap: not the
// capture units' and render units' audio threads, not the PCM mixer's
// producers, and not the simulated machine, whose manual clock ticks on the
// test's thread. Every allocation of this test program is counted per
// thread; a window of a few hundred buffers after a warm-up must leave every
// count unchanged.

#include "support/RealtimeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace realtime_test;

using thread_events::HeapAllocationEvents;
using Allocations = PerThreadCounts<HeapAllocationEvents>;

class AudioThreadAllocationTest : public RealtimeFixture
{
protected:
    void SetUp() override
    {
        if (kSanitized)
            GTEST_SKIP() << "sanitizer runtimes allocate on their own";
        RealtimeFixture::SetUp();
    }

    // A window in which no thread of the process may allocate.
    CountedWindow NoAllocations()
    {
        return CountedWindow{[this] { Allocations::Snapshot(m_before); },
                             [this](const WindowProgress&)
                             {
                                 Allocations::Snapshot(m_after);
                                 std::string allocators;
                                 for (const ThreadEvents& thread : Moved<HeapAllocationEvents>(m_before, m_after))
                                     allocators += Describe(thread, "allocations");
                                 EXPECT_TRUE(allocators.empty()) << allocators;
                             }};
    }

    std::vector<int64_t> m_before = std::vector<int64_t>(Allocations::kSlots);
    std::vector<int64_t> m_after = std::vector<int64_t>(Allocations::kSlots);
};

TEST_F(AudioThreadAllocationTest, CaptureIntoRenderAtOneRateAllocatesNothingPerBuffer)
{
    RunBridge(48000, NoAllocations());
}

TEST_F(AudioThreadAllocationTest, CaptureIntoRenderWithResamplingAllocatesNothingPerBuffer)
{
    RunBridge(44100, NoAllocations());
}

TEST_F(AudioThreadAllocationTest, EightInputMixAllocatesNothingPerBuffer)
{
    RunEightInputMix(NoAllocations());
}
} // namespace

// Every allocation of the process is counted for its thread: the C
// library's allocator is replaced for this program (operator new, the
// pool's aligned blocks and the C library's own callers all end up there).
#include "../../../support/ThreadEventHooks.h"
