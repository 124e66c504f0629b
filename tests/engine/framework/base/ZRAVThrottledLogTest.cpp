// Throttled log lines and the file holder.

#include "ZRAVThrottledLog.h"
#include "../runtime/support/ZonLogCapture.h"
#include "ZRAVFileLogger.h"
#include "ZRAVTimestamp.h"
#include "ZonLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{

class ZRAVThrottledLogLines : public ::testing::Test
{
protected:
    // Runs before each test so that every captured line has the fixed layout that Message()
    // expects.
    void SetUp() override
    {
        for (const char* command : {"notime", "noaddlevel", "nofunctionname"})
            dbgcommand(command);
    }

    // The message part of the only captured line, after the tag.
    std::string Message()
    {
        // Uses capture.Only(), so the caller must have exactly one line captured since the last
        // Clear(). The tag, padded with 14 spaces, must start at column 20. If it does not, the
        // whole line comes back with a prefix, so the failing EXPECT_EQ shows it.
        const std::string line = capture.Only();
        const std::string tag = "zon ZRAVLogging" + std::string(14, ' ') + " ";
        if (line.compare(20, tag.size(), tag) != 0)
            return "unexpected line: " + line;
        return line.substr(20 + tag.size());
    }

    ZonLogCapture capture;
};

TEST_F(ZRAVThrottledLogLines, FirstCallIsWrittenAndLaterOnesWithinTheIntervalAreNot)
{
    ZRAVThrottledLog log(ZRAVDuration::OneHour(), ZON_LOG_DBG); // no enable bit is tested
    EXPECT_TRUE(log.Print("Queue::Push", "queue %s full", "A"));
    EXPECT_EQ(Message(), "queue A full (SLOW: first call)\n");
    capture.Clear();
    // Five more calls within the hour all return false and write nothing.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(log.Print("Queue::Push", "queue %s full", "A"));
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ZRAVThrottledLogLines, ALineIsWrittenOnceTheIntervalHasPassed)
{
    // 101000 microseconds; the suffix prints it with two decimals as 0.10s.
    const ZRAVDuration interval(101000);
    ZRAVThrottledLog log(interval, ZON_LOG_WRN);
    const ZRAVTimestamp start = ZRAVTimestamp::Now();
    ASSERT_TRUE(log.Print("F", "late"));
    capture.Clear();
    int skipped = 0;
    // Polls every 10 ms until Print writes again, bounded by 30 s. skipped counts the refused
    // calls, and the suffix must report exactly that number.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!log.Print("F", "late") && std::chrono::steady_clock::now() < deadline)
    {
        ++skipped;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The second written line may not come before the interval has passed since the first.
    EXPECT_GE((ZRAVTimestamp::Now() - start).GetUSeconds(), interval.GetUSeconds());
    EXPECT_EQ(Message(), "late (SLOW: " + std::to_string(skipped) + " logs skipped, interval 0.10s)\n");

    // The skipped count starts again after each written line.
    capture.Clear();
    EXPECT_FALSE(log.Print("F", "late"));
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ZRAVThrottledLogLines, IntervalsBelow101MillisecondsOnlyWriteTheFirstCall)
{
    // The three values are 0, one microsecond below 101000, and a negative value. The 110 ms sleep
    // is longer than 101000 microseconds, yet with each of these values no call after the first is
    // written.
    for (int64_t interval : {int64_t{0}, int64_t{100999}, int64_t{-5}})
    {
        capture.Clear();
        ZRAVThrottledLog log(ZRAVDuration(interval), ZON_LOG_ERR);
        EXPECT_TRUE(log.Print("F", "once"));
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(log.Print("F", "once")) << interval;
        EXPECT_EQ(capture.Count(), 1u) << interval;
    }
}

TEST_F(ZRAVThrottledLogLines, PlainModeWritesEveryCallWithTheMessageAlone)
{
    ZRAVThrottledLog log(ZRAVDuration::OneHour(), ZON_LOG_INF);
    // Plain mode drops the SLOW suffix and writes every call, whatever the interval.
    log.SetPlainMode(true);
    for (int i = 0; i < 3; ++i)
    {
        capture.Clear();
        EXPECT_TRUE(log.Print("F", "call %d", i));
        EXPECT_EQ(Message(), "call " + std::to_string(i) + "\n");
    }
    // Back to throttling, counted from the last written line.
    log.SetPlainMode(false);
    capture.Clear();
    EXPECT_FALSE(log.Print("F", "throttled"));
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ZRAVThrottledLogLines, LongMessagesAreCutBeforeTheSuffix)
{
    ZRAVThrottledLog log(ZRAVDuration::OneHour(), ZON_LOG_INF);
    const std::string text(600, 'x');
    EXPECT_TRUE(log.Print("F", "%s", text.c_str()));
    // The 600-character argument keeps only its first 511 characters, and the suffix is appended
    // after the cut.
    EXPECT_EQ(Message(), std::string(511, 'x') + " (SLOW: first call)\n");
}

TEST(ZRAVFileLogger, GoesWithoutAFileEverOpened)
{
    // Passes if the logger can be constructed and destroyed, with no file ever opened, without
    // crashing.
    auto* logger = new ZRAVFileLogger();
    delete logger;
    SUCCEED();
}

} // namespace
