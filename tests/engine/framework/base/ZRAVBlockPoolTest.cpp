#include "ZRAVBlockPool.h"
#include "ZRAVLockFreeStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif
} // namespace

// Pushes and pops on several threads at once keep every index exactly once.
TEST(ZRAVLockFreeStack, ConcurrentPushAndPopLoseAndDoubleNothing)
{
    constexpr uint32_t kIndices = 64;
    ZRAVLockFreeStack stack(kIndices);
    for (uint32_t i = 0; i < kIndices; ++i)
        stack.Push(i);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&stack]
            {
                for (int round = 0; round < 20000; ++round)
                {
                    uint32_t a = 0, b = 0;
                    const bool gotA = stack.Pop(a);
                    const bool gotB = stack.Pop(b);
                    if (gotB)
                        stack.Push(b);
                    if (gotA)
                        stack.Push(a);
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<uint32_t> seen;
    uint32_t index = 0;
    while (stack.Pop(index))
        EXPECT_TRUE(seen.insert(index).second) << index;
    EXPECT_EQ(seen.size(), kIndices);
    EXPECT_TRUE(stack.IsEmpty());
}

// Blocks come 16-byte aligned, are reused once freed (on whichever thread),
// and requests beyond the largest class still work.
TEST(ZRAVBlockPool, BlocksAreReusedAcrossThreads)
{
    void* first = ZRAVBlockPool::Allocate(40);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    std::memset(first, 0x5A, 40);
    std::thread([first] { ZRAVBlockPool::Free(first); }).join();
    void* again = ZRAVBlockPool::Allocate(40);
    if (kPooled)
    {
        EXPECT_EQ(again, first);
    }
    first = again;
    ZRAVBlockPool::Free(first);

    void* large = ZRAVBlockPool::Allocate(ZRAVBlockPool::kLargestClass + 1);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, ZRAVBlockPool::kLargestClass + 1);
    ZRAVBlockPool::Free(large);
    ZRAVBlockPool::Free(nullptr);
}

// Threads that allocate, hand over and free blocks concurrently never get a
// block that is still someone else's, and the pool stops growing once every
// thread has what it needs at most.
TEST(ZRAVBlockPool, ConcurrentUseNeverSharesABlock)
{
    constexpr int kThreads = 4;
    constexpr int kHeld = 32;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t, &wrong]
            {
                std::vector<uint8_t*> held;
                for (int i = 0; i < 20000; ++i)
                {
                    auto* block = static_cast<uint8_t*>(ZRAVBlockPool::Allocate(100));
                    std::memset(block, t * 31 + i % 31, 100);
                    held.push_back(block);
                    if (held.size() == kHeld)
                    {
                        for (size_t k = 0; k < held.size(); ++k)
                        {
                            const uint8_t expected = static_cast<uint8_t>(t * 31 + (i - kHeld + 1 + k) % 31);
                            if (held[k][0] != expected || held[k][99] != expected)
                                ++wrong;
                            ZRAVBlockPool::Free(held[k]);
                        }
                        held.clear();
                    }
                }
                for (uint8_t* block : held)
                    ZRAVBlockPool::Free(block);
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    if (kPooled)
    {
        const int64_t chunks = ZRAVBlockPool::GetChunks(100);
        for (int i = 0; i < 1000; ++i)
            ZRAVBlockPool::Free(ZRAVBlockPool::Allocate(100));
        EXPECT_EQ(ZRAVBlockPool::GetChunks(100), chunks);
    }
}

// allocate_shared over the pool: the object and its ownership record in one
// pool block, handed out again after the last owner goes.
TEST(ZRAVBlockPool, SharedObjectsComeFromThePool)
{
    struct Payload
    {
        int64_t values[4] = {1, 2, 3, 4};
    };
    std::shared_ptr<Payload> first = std::allocate_shared<Payload>(ZRAVPoolAllocator<Payload>());
    const void* where = first.get();
    EXPECT_EQ(first->values[3], 4);
    first.reset();
    std::shared_ptr<Payload> second = std::allocate_shared<Payload>(ZRAVPoolAllocator<Payload>());
    if (kPooled)
    {
        EXPECT_EQ(second.get(), where);
    }
    EXPECT_EQ(second->values[0], 1);
}
