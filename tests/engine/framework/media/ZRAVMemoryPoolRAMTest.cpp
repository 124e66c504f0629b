#include "ZRAVMemoryPoolRAM.h"

#include "support/FrameworkLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
bool IsAligned(const uint8_t* block)
{
    return reinterpret_cast<uintptr_t>(block) % ZRAVMemoryPoolRAM::kAlignment == 0;
}

struct SizeMatchCase
{
    int64_t blockSize;
    int64_t requested;
    bool matches;
};
} // namespace

TEST(ZRAVMemoryPoolRAM, SizeMatchesWithinAClassWhenBigEnough)
{
    const SizeMatchCase cases[] = {
        {4096, 3840, true},
        {4096, 4096, true},
        {3840, 4096, false},
        {1048575, 1000, true},
        {1048576, 1048575, false},
        {1048576, 1048576, true},
        {10485759, 1048576, true},
        {10485760, 10485759, false},
        {20000000, 10485760, true},
        {20000000, 4000, false},
        {0, 0, true},
    };
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    for (const auto& c : cases)
        EXPECT_EQ(pool.SizeMatches(c.blockSize, c.requested), c.matches) << c.blockSize << " for " << c.requested;
}

struct ReuseCase
{
    const char* what;
    int64_t freedSize;
    int64_t requested;
    // Whether the request got the freed block's record (reused or grown).
    bool sameRecord;
    int32_t recordsAfter;
};

class ZRAVMemoryPoolRAMReuse : public testing::TestWithParam<ReuseCase>
{
};

TEST_P(ZRAVMemoryPoolRAMReuse, FreedBlockIsReusedGrownOrLeft)
{
    const ReuseCase& c = GetParam();
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    uint8_t* first = pool.Alloc("first", c.freedSize, true);
    ASSERT_NE(first, nullptr);
    pool.Free(first);

    uint8_t* second = pool.Alloc("second", c.requested, true);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsAligned(second));
    EXPECT_EQ(pool.GetRecordCount(), c.recordsAfter);
    EXPECT_EQ(pool.GetInUseCount(), 1);
    if (c.sameRecord && c.requested <= c.freedSize)
    {
        EXPECT_EQ(second, first);
    }
    // The whole block is usable.
    second[c.requested - 1] = 1;
    pool.Free(second);
    EXPECT_EQ(pool.GetFallbackCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZRAVMemoryPoolRAMReuse,
                         testing::Values(ReuseCase{"same class, big enough", 4096, 3840, true, 1},
                                         ReuseCase{"smaller free block grows", 4096, 2000000, true, 1},
                                         ReuseCase{"larger block of another class", 20000000, 4000, false, 2},
                                         ReuseCase{"same size", 3840, 3840, true, 1}));

TEST(ZRAVMemoryPoolRAM, GrownBlockTakesTheRequestedSize)
{
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    uint8_t* block = pool.Alloc("small", 4096, true);
    block[0] = 0x5A;
    pool.Free(block);
    uint8_t* grown = pool.Alloc("large", 2000000, true);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 0x5A);
    EXPECT_EQ(pool.GetTotalSizeMB(), 1);
    grown[1999999] = 1;
    pool.Free(grown);
}

TEST(ZRAVMemoryPoolRAM, FullPoolHandsOutUntrackedBlocksThatFreeAtOnce)
{
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 240; ++i)
        blocks.push_back(pool.Alloc("tracked", 1024, true));
    EXPECT_EQ(pool.GetRecordCount(), 240);
    EXPECT_EQ(pool.GetFallbackCount(), 0);

    EXPECT_EQ(pool.Alloc("refused", 1024, false), nullptr);
    uint8_t* untracked = pool.Alloc("untracked", 1024, true);
    ASSERT_NE(untracked, nullptr);
    EXPECT_TRUE(IsAligned(untracked));
    EXPECT_EQ(pool.GetRecordCount(), 240);
    EXPECT_EQ(pool.GetFallbackCount(), 1);
    // Released at once: the leak checker of the sanitizer build sees it.
    pool.Free(untracked);

    for (uint8_t* block : blocks)
        pool.Free(block);
    EXPECT_EQ(pool.GetInUseCount(), 0);
    EXPECT_EQ(pool.GetRecordCount(), 240);
}

TEST(ZRAVMemoryPoolRAM, FreeKeepsTheRecordAndItsSize)
{
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    uint8_t* block = pool.Alloc("buffer", 3 * 1048576, true);
    EXPECT_EQ(pool.GetTotalSizeMB(), 3);
    pool.Free(block);
    EXPECT_EQ(pool.GetTotalSizeMB(), 3);
    EXPECT_EQ(pool.GetRecordCount(), 1);
    EXPECT_EQ(pool.GetInUseCount(), 0);
    pool.FreeAll();
    EXPECT_EQ(pool.GetRecordCount(), 0);
    EXPECT_EQ(pool.GetTotalSizeMB(), 0);
}

TEST(ZRAVMemoryPoolRAM, FreeAllKeepsBlocksInUse)
{
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    uint8_t* idle = pool.Alloc("idle", 1000, true);
    uint8_t* busy = pool.Alloc("busy", 2000, true);
    ASSERT_TRUE(idle && busy);
    pool.Free(idle);
    pool.FreeAll();
    EXPECT_EQ(pool.GetRecordCount(), 1);
    EXPECT_EQ(pool.GetInUseCount(), 1);
    busy[1999] = 1; // still the user's
    // Given back, the block is kept for reuse.
    pool.Free(busy);
    EXPECT_EQ(pool.GetInUseCount(), 0);
    EXPECT_EQ(pool.Alloc("again", 2000, true), busy);
    pool.Free(busy);
}

TEST(ZRAVMemoryPoolRAM, TrackingOffAndBadSizes)
{
    ZRAVMemoryPoolRAM untracked("off", 0, 4096);
    uint8_t* block = untracked.Alloc("plain", 100, true);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(untracked.GetRecordCount(), 0);
    EXPECT_EQ(untracked.Alloc("plain", 100, false), nullptr);
    untracked.Free(block);
    untracked.Free(nullptr);

    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    EXPECT_EQ(pool.Alloc("negative", -1, true), nullptr);
    EXPECT_EQ(pool.GetRecordCount(), 0);
    uint8_t* empty = pool.Alloc("empty", 0, true);
    EXPECT_NE(empty, nullptr);
    pool.Free(empty);
}

TEST(ZRAVMemoryPoolRAM, ConcurrentAllocAndFreeKeepRecordsConsistent)
{
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&pool, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    uint8_t* a = pool.Alloc("a", 3840 + t, true);
                    uint8_t* b = pool.Alloc("b", 7680, true);
                    a[0] = static_cast<uint8_t>(t);
                    b[7679] = static_cast<uint8_t>(i);
                    pool.Free(a);
                    pool.Free(b);
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(pool.GetInUseCount(), 0);
    EXPECT_EQ(pool.GetFallbackCount(), 0);
    // The threads hold 8 blocks at most at once. A request that finds its
    // own list empty walks the records under the mutex while the others
    // keep taking blocks off their lists and giving them back; when each
    // free block it looks at is taken just before it gets there, it adds a
    // record. That is rare and adds one at a time; a block lost to reuse on
    // every round would have filled the pool (240) long before the end.
    const int32_t records = pool.GetRecordCount();
    EXPECT_GE(records, 2);
    EXPECT_LE(records, 16);
    // Every record is free and reachable again: one thread gets them all
    // back, of any of the sizes, without a new record or an untracked block.
    std::vector<uint8_t*> all;
    for (int32_t i = 0; i < records; ++i)
        all.push_back(pool.Alloc(i % 2 ? "b" : "a", i % 2 ? 7680 : 3840 + i % 4, true));
    EXPECT_EQ(pool.GetRecordCount(), records);
    EXPECT_EQ(pool.GetInUseCount(), records);
    EXPECT_EQ(pool.GetFallbackCount(), 0);
    for (uint8_t* block : all)
        pool.Free(block);
}

TEST(ZRAVMemoryPoolRAM, DumpListsRecordsAtMostOnceAMinute)
{
    FrameworkLogCapture capture;
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    uint8_t* block = pool.Alloc("capture buffer", 3840, true);
    pool.Dump();
    EXPECT_EQ(capture.LinesWith({"Memory Pool:", "first call"}).size(), 1u);
    EXPECT_EQ(capture.LinesWith({std::string(68, '=')}).size(), 2u);
    const auto rows = capture.LinesWith({"000 <", "capture buffer>", "In use: 1, Size: 3840"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find(std::string(60 - 14, ' ') + "capture buffer"), std::string::npos);

    capture.Clear();
    pool.Dump();
    EXPECT_EQ(capture.Count(), 0u);
    pool.Free(block);
}

// A block given back goes to the next request of the same size and user
// straight from that user's free list: among 200 other blocks in use it is
// the same block every time, and no record is added.
TEST(ZRAVMemoryPoolRAM, FreedBlocksGoBackToTheirUserAmongManyOthers)
{
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    std::vector<uint8_t*> held;
    for (int i = 0; i < 200; ++i)
        held.push_back(pool.Alloc("held", 8192 + 64 * i, true));
    uint8_t* first = pool.Alloc("capture", 3840, true);
    pool.Free(first);
    for (int i = 0; i < 1000; ++i)
    {
        uint8_t* block = pool.Alloc("capture", 3840, true);
        ASSERT_EQ(block, first) << i;
        pool.Free(block);
    }
    EXPECT_EQ(pool.GetRecordCount(), 201);
    EXPECT_EQ(pool.GetInUseCount(), 200);
    EXPECT_EQ(pool.GetFallbackCount(), 0);
    for (uint8_t* block : held)
        pool.Free(block);
}

// The same with every block held by a size of its own (a free list each,
// more than the pool has blocks of other sizes in use): the request never
// walks the records, whose size test is asked only by the walk.
TEST(ZRAVMemoryPoolRAM, FreedBlocksComeFromTheirListWithoutAWalkAmongManySizes)
{
    class CountingPool : public ZRAVMemoryPoolRAM
    {
    public:
        using ZRAVMemoryPoolRAM::ZRAVMemoryPoolRAM;
        bool SizeMatches(int64_t blockSize, int64_t requestedSize) override
        {
            ++sizeTests;
            return ZRAVMemoryPoolRAM::SizeMatches(blockSize, requestedSize);
        }
        int64_t sizeTests = 0;
    };
    CountingPool pool("test", 240, 4096);
    std::vector<uint8_t*> held;
    for (int i = 0; i < 230; ++i)
        held.push_back(pool.Alloc(i % 2 ? "held" : "kept", 8192 + 64 * i, true));
    uint8_t* first = pool.Alloc("capture", 3840, true);
    pool.Free(first);
    pool.sizeTests = 0;
    for (int i = 0; i < 100; ++i)
    {
        uint8_t* block = pool.Alloc("capture", 3840, true);
        ASSERT_EQ(block, first) << i;
        pool.Free(block);
    }
    EXPECT_EQ(pool.sizeTests, 0);
    for (uint8_t* block : held)
        pool.Free(block);
}

// A free block that another user's request took (same size class) serves
// that user from then on, and its first user again once it is free: the
// records stay one, also across FreeAll.
TEST(ZRAVMemoryPoolRAM, BlocksMoveBetweenUsersAndSurviveFreeAll)
{
    FrameworkLogCapture capture;
    ZRAVMemoryPoolRAM pool("test", 240, 4096);
    uint8_t* a = pool.Alloc("a", 4096, true);
    pool.Free(a);
    uint8_t* b = pool.Alloc("b", 3840, true);
    EXPECT_EQ(b, a);
    pool.Dump();
    EXPECT_EQ(capture.LinesWith({"000 <", " b>", "In use: 1, Size: 4096"}).size(), 1u);
    pool.Free(b);
    EXPECT_EQ(pool.Alloc("a", 4096, true), a);
    pool.Free(a);
    EXPECT_EQ(pool.Alloc("b", 3840, true), a);
    pool.Free(a);
    EXPECT_EQ(pool.GetRecordCount(), 1);

    pool.FreeAll();
    EXPECT_EQ(pool.GetRecordCount(), 0);
    for (int i = 0; i < 3; ++i)
    {
        uint8_t* again = pool.Alloc("b", 3840, true);
        ASSERT_NE(again, nullptr);
        again[3839] = 1;
        pool.Free(again);
    }
    EXPECT_EQ(pool.GetRecordCount(), 1);
    EXPECT_EQ(pool.GetInUseCount(), 0);
}

// Two users of one size keep taking and returning blocks from two threads
// in a pool too small for both, so that each keeps reusing blocks freed on
// the other's list (a full pool refuses the request: no untracked
// blocks). Every block carries a holder mark that a take sets and a
// return clears: a block handed out twice at once finds the mark set. At
// the end every record is free and each comes out exactly once.
TEST(ZRAVMemoryPoolRAM, BlocksTakenAndReturnedFromTwoThreadsAreNeverHandedOutTwice)
{
    constexpr int32_t kRecords = 6;
    constexpr int kRounds = 20000;
    constexpr int64_t kSize = 3840;
    ZRAVMemoryPoolRAM pool("test", kRecords, 4096);
    std::atomic<int64_t> handedOutTwice{0};
    std::atomic<int64_t> takes{0};
    auto hammer = [&](const char* name, int seed)
    {
        std::vector<uint8_t*> held;
        held.reserve(8);
        uint32_t random = static_cast<uint32_t>(seed);
        for (int round = 0; round < kRounds; ++round)
        {
            random = random * 1664525u + 1013904223u;
            const size_t want = 1 + (random >> 24) % 4;
            while (held.size() < want)
            {
                // Null when the other thread holds the rest of the pool.
                uint8_t* block = pool.Alloc(name, kSize, false);
                if (!block)
                    break;
                auto* mark = reinterpret_cast<std::atomic<uint32_t>*>(block);
                if (mark->exchange(1, std::memory_order_acq_rel) != 0)
                    handedOutTwice.fetch_add(1, std::memory_order_relaxed);
                takes.fetch_add(1, std::memory_order_relaxed);
                held.push_back(block);
            }
            while (held.size() > want / 2)
            {
                uint8_t* block = held.back();
                held.pop_back();
                reinterpret_cast<std::atomic<uint32_t>*>(block)->store(0, std::memory_order_release);
                pool.Free(block);
            }
        }
        for (uint8_t* block : held)
        {
            reinterpret_cast<std::atomic<uint32_t>*>(block)->store(0, std::memory_order_release);
            pool.Free(block);
        }
    };
    // The records' marks start clear.
    std::vector<uint8_t*> first;
    for (int32_t i = 0; i < kRecords; ++i)
    {
        first.push_back(pool.Alloc("a", kSize, false));
        ASSERT_NE(first.back(), nullptr);
        reinterpret_cast<std::atomic<uint32_t>*>(first.back())->store(0, std::memory_order_relaxed);
    }
    for (uint8_t* block : first)
        pool.Free(block);

    std::thread other([&] { hammer("b", 7); });
    hammer("a", 3);
    other.join();

    EXPECT_EQ(handedOutTwice.load(), 0);
    EXPECT_GT(takes.load(), kRounds);
    EXPECT_EQ(pool.GetInUseCount(), 0);
    EXPECT_EQ(pool.GetRecordCount(), kRecords);
    std::vector<uint8_t*> all;
    for (int32_t i = 0; i < kRecords; ++i)
        all.push_back(pool.Alloc(i % 2 == 0 ? "a" : "b", kSize, false));
    for (int32_t i = 0; i < kRecords; ++i)
    {
        ASSERT_NE(all[static_cast<size_t>(i)], nullptr) << i;
        for (int32_t j = 0; j < i; ++j)
            EXPECT_NE(all[static_cast<size_t>(i)], all[static_cast<size_t>(j)]) << i << " and " << j;
    }
    for (uint8_t* block : all)
        pool.Free(block);
}
