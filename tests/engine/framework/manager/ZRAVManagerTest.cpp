/*
 * Checks that GetZRAVManager hands out one manager, and how the manager's RAM memory pool lives
 * across Init and Deinit. Blocks held by live buffers must outlast both calls. Deinit releases
 * only the pool's free records. A second Init installs a new pool, while the old one stays alive
 * through its outstanding block until the last buffer holding it is gone.
 */
#include "ZRAVManager.h"
#include "ZRAVMemoryPoolRAM.h"

#include "support/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

TEST(ZRAVManager, ConcurrentFirstCallsMakeOneInstance)
{
    // Eight threads make their first call at the same time. Collecting the pointers in a set must
    // leave exactly one distinct value.
    std::vector<ZRAVManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ZRAVManager::GetZRAVManager(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<ZRAVManager*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0], ZRAVManager::GetZRAVManager());
}

TEST(ZRAVManager, InitCreatesThePool)
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    // Expected OkNoDataChanged rather than Ok; the pool is checked either way.
    EXPECT_EQ(manager->Init(), ZRAVResult::OkNoDataChanged);
    EXPECT_TRUE(manager->IsInitialized());
    auto pool = manager->GetMemoryPoolRAM();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->GetName(), "MEMPOOL RAM");
    EXPECT_EQ(pool->GetMaxBlocks(), 240);
    EXPECT_EQ(pool->GetSecondSize(), 4096u);
}

TEST(ZRAVManager, DeinitKeepsTheBlocksOfLiveBuffers)
{
    // Freeing a block that a buffer still holds would free it a second time
    // when the buffer goes.
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    manager->Init();
    auto pool = manager->GetMemoryPoolRAM();
    // 10000 µs of stereo float at 48 kHz is 480 frames of 8 bytes, which gives the 3840 bytes
    // checked below.
    auto spare = mediatest::MakeFilledBuffer(mediatest::StereoFloat48k(), 10000, 0, 0x22);
    auto live = mediatest::MakeFilledBuffer(mediatest::StereoFloat48k(), 10000, 0, 0x11);
    ASSERT_TRUE(live && spare);
    // The spare buffer's block returns to the pool as a free record, giving 2 records with 1 in
    // use.
    spare.reset();
    ASSERT_EQ(pool->GetRecordCount(), 2);
    ASSERT_EQ(pool->GetInUseCount(), 1);

    // Deinit drops the free record and keeps the one in use. The bytes of `live` still read 0x11
    // afterwards.
    manager->Deinit();
    // The free block is released; the one in use stays with its buffer.
    EXPECT_EQ(pool->GetRecordCount(), 1);
    EXPECT_EQ(pool->GetInUseCount(), 1);
    EXPECT_EQ(mediatest::BytesOf(live), std::vector<uint8_t>(3840, 0x11));
    live.reset();
    EXPECT_EQ(pool->GetInUseCount(), 0);
    // Initialises the shared manager again for the tests that follow.
    manager->Init();
}

TEST(ZRAVManager, SecondInitLeavesLiveBuffersWithTheirOwnPool)
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    manager->Init();
    // A weak pointer, so the test itself does not keep the old pool alive; the pool's life then
    // depends only on the live buffer's block.
    std::weak_ptr<ZRAVMemoryPoolRAM> oldPool = manager->GetMemoryPoolRAM();
    auto live = mediatest::MakeFilledBuffer(mediatest::StereoFloat48k(), 10000, 0, 0x11);
    ASSERT_TRUE(live);
    EXPECT_EQ(oldPool.lock()->GetInUseCount(), 1);

    // A second Init installs a new pool. The buffer made before it keeps its block in the old
    // pool.
    manager->Init();
    auto newPool = manager->GetMemoryPoolRAM();
    EXPECT_NE(newPool.get(), oldPool.lock().get());
    // The old pool stays while its block is out, and the block stays valid.
    ASSERT_FALSE(oldPool.expired());
    EXPECT_EQ(mediatest::BytesOf(live), std::vector<uint8_t>(3840, 0x11));

    // New buffers draw from the new pool, whose in-use count is 1.
    auto fresh = mediatest::MakeFilledBuffer(mediatest::StereoFloat48k(), 10000, 0, 0x22);
    EXPECT_EQ(newPool->GetInUseCount(), 1);
    live.reset();
    // Releasing the last block of the old pool lets the old pool go.
    EXPECT_TRUE(oldPool.expired());
    EXPECT_EQ(mediatest::BytesOf(fresh), std::vector<uint8_t>(3840, 0x22));
}
