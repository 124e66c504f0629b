#include "ZRAVReadMostly.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Readers on other threads always see one whole value, old or new, and a
// value stays alive while a reader reads it: the writer waits for them.
TEST(ZRAVReadMostly, ReadersSeeWholeValuesWhileWritersReplaceThem)
{
    struct Value
    {
        std::vector<int> items;
    };
    ZRAVReadMostly<std::shared_ptr<Value>> slot(std::make_shared<Value>(Value{std::vector<int>(16, 0)}));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int64_t> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    slot.Read(
                        [&](const std::shared_ptr<Value>& value)
                        {
                            for (int item : value->items)
                                if (item != value->items[0])
                                    ++torn;
                            return 0;
                        });
                    ++reads;
                    // Audio threads read once a buffer, not back to back: a
                    // writer waits for a moment when nobody reads, and three
                    // readers spinning on two cores would rarely leave one.
                    std::this_thread::yield();
                }
            });
    }
    for (int generation = 1; generation < 2000 || reads.load() < 10000; ++generation)
        slot.Set(std::make_shared<Value>(Value{std::vector<int>(16, generation)}));
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(slot.Get()->items[0], 1999);
}
