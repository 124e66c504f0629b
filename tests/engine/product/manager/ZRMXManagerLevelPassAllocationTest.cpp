// mixora: no-unity-build (replaces the C library's allocator for the whole program)
// The manager's "levels" thread once it runs: both mixers configured as the
// program configures them, mixing, the driver's meters held at a steady
// level. A pass of the level loop (the meter fetches from the driver stand-in,
// every node's and output's levels stored) takes nothing from the heap:
// every allocation of this test program is counted per thread.

#include "support/ManagerMachineFixture.h"

#include "../../../support/ThreadEventCounts.h"

#include <cstdint>

namespace
{

using namespace mixora::test;
using thread_events::HeapAllocationEvents;
using thread_events::PerThreadCounts;
using ManagerLevelPass = ManagerMachineFixture;

TEST_F(ManagerLevelPass, APassOfTheLevelLoopTakesNothingFromTheHeapOnceItRuns)
{
    if (thread_events::kSanitized)
        GTEST_SKIP() << "sanitizer runtimes allocate on their own";
    ASSERT_EQ(ZRAVResult::Ok, Configure());
    SetMeters(kMeterLevel);
    ASSERT_TRUE(WaitUntil([] { return LevelsAre(kMeterRatio); }));
    // The runtime names its threads "ZON <queue>".
    const long levels = thread_events::ThreadNamed("ZON levels");
    ASSERT_NE(0, levels);
    // Two more passes, so that what the first passes set up is there.
    const uint32_t settled = Fetches();
    ASSERT_TRUE(WaitUntil([&] { return Fetches() >= settled + 2 * kFetchesPerPass; }));

    // Past the 512 messages that the driver keeps of each device, so that
    // its message store has turned over.
    constexpr uint32_t kPasses = 140;
    const int64_t before = PerThreadCounts<HeapAllocationEvents>::OfThread(levels);
    const uint32_t from = Fetches();
    ASSERT_TRUE(WaitUntil([&] { return Fetches() >= from + kPasses * kFetchesPerPass; }));
    EXPECT_EQ(0, PerThreadCounts<HeapAllocationEvents>::OfThread(levels) - before)
        << "heap allocations of the levels thread in " << kPasses << " passes";
    EXPECT_TRUE(LevelsAre(kMeterRatio));
}

} // namespace

// Every allocation of the process is counted for its thread.
#include "../../../support/ThreadEventHooks.h"
