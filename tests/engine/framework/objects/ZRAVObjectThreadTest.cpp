// Observers under concurrent changes: every notification arrives once, while
// other threads add and remove registrations of the same properties.

#include "ZRAVObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/TestObjects.h"

namespace
{

class Counter : public KVObserver
{
public:
    using KVObserver::UpdateObserver;
    void UpdateObserver(const std::string&, ZRAVPropertyKVPair, KVCProperty*) override { ++calls; }
    std::atomic<int> calls{0};
};

TEST(ZRAVObjectThreads, ChangesOnManyThreadsReachTheSharedObserver)
{
    constexpr int kThreads = 4;
    constexpr int kChanges = 2000;
    auto counter = std::make_shared<Counter>();
    auto churn = std::make_shared<Counter>();
    Widget probe("probe");
    probe.AddObserver(KVOItem::FromShared(counter), kWidgetCount);

    std::atomic<bool> stop{false};
    std::thread churner(
        [&]
        {
            // Registers and removes another observer while changes run.
            while (!stop.load())
            {
                probe.AddObserver(KVOItem::FromRaw(churn.get()), kWidgetCount);
                probe.RemoveObserver(KVOItem::FromRaw(churn.get()), kWidgetCount);
                auto temporary = std::make_shared<Counter>();
                probe.AddObserver(KVOItem::FromWeak(temporary), kWidgetCount);
            }
        });

    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
    {
        workers.emplace_back(
            [t]
            {
                Widget widget("worker " + std::to_string(t));
                for (int i = 1; i <= kChanges; ++i)
                    widget.SetIntProperty(kWidgetCount, i);
            });
    }
    for (auto& worker : workers)
        worker.join();
    stop.store(true);
    churner.join();

    EXPECT_EQ(counter->calls.load(), kThreads * kChanges);
    probe.RemoveObserver(KVOItem::FromShared(counter), kWidgetCount);
}

TEST(ZRAVObjectThreads, WeakObserversDyingOnOtherThreadsAreSkippedSafely)
{
    constexpr int kRounds = 500;
    Widget widget("w");
    std::atomic<bool> stop{false};
    std::thread setter(
        [&]
        {
            int64_t value = 0;
            while (!stop.load())
                widget.SetIntProperty(kWidgetLevel, ++value);
        });
    for (int i = 0; i < kRounds; ++i)
    {
        auto observer = std::make_shared<Counter>();
        widget.AddObserver(KVOItem::FromWeak(observer), kWidgetLevel);
        // The observer dies here while the setter may be notifying it.
    }
    stop.store(true);
    setter.join();
    SUCCEED();
}

} // namespace
