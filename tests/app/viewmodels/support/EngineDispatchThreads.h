#pragma once

// Runs the engine's dispatched work on threads of its own, as the program's
// dispatcher does.

#include "ZRMXManager.h"

#include "support/EventWait.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace mixora::test
{

// Runs every task the engine dispatches on a thread of its own, as the
// program's dispatcher does, and counts them so that a test can wait until
// all have ended before the engine goes. The counts are shared with the
// threads, so a thread never outlives what it writes to.
class EngineDispatchThreads
{
public:
    void install()
    {
        std::shared_ptr<Counts> counts = mCounts;
        ZRMXManager::GetZRMXManager()->dispatcher = [counts](std::function<void()> task)
        {
            ++counts->dispatched;
            std::thread(
                [counts, task]
                {
                    task();
                    ++counts->done;
                })
                .detach();
        };
    }
    // Runs the GUI thread's events until every task dispatched so far has
    // ended (their work may wait for it); false when one never ends.
    bool waitUntilIdle()
    {
        return mixora::apptest::RunUntil([this] { return mCounts->done.load() == mCounts->dispatched.load(); });
    }
    // Waits until idle, then takes the dispatcher away.
    void remove()
    {
        waitUntilIdle();
        ZRMXManager::GetZRMXManager()->dispatcher = nullptr;
    }

private:
    struct Counts
    {
        std::atomic<int> dispatched{0};
        std::atomic<int> done{0};
    };
    std::shared_ptr<Counts> mCounts = std::make_shared<Counts>();
};

} // namespace mixora::test
