/*
 * Tests the rate statistics in two ways. The static LogResults formatting is checked in its
 * one-line and block forms. The report thread started by StartVideoStatistics is checked with live
 * samples: a report each interval while samples arrive, no report for idle intervals, the first
 * settings kept on a second start, and samples counted only while reporting. Feeder calls
 * AddSample from its own thread about every 10 ms until it is destroyed, ExpectDefaults checks the
 * state a fresh or stopped object shows, and LogCapture collects the logged lines that the tests
 * match against.
 */
#include "CZonVideoStatistics.h"

#include "support/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

using threadtest::LogCapture;
using threadtest::WaitUntil;

namespace
{
// Feeds samples from a media thread of its own until destroyed.
class Feeder
{
public:
    // The thread starts inside the member initializer and reads m_stop at once, so m_stop must
    // stay declared before m_thread to be initialized first; statistics is captured by reference
    // and must outlive the Feeder.
    Feeder(CZonVideoStatistics& statistics, int32_t frames, uint32_t bytes)
        : m_thread(
              [this, &statistics, frames, bytes]
              {
                  while (!m_stop)
                  {
                      statistics.AddSample(frames, bytes);
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  }
              })
    {
    }
    // The loop sees the flag after at most one 10 ms sleep, so the join returns quickly and no
    // AddSample runs after the Feeder is gone.
    ~Feeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The tests expect this state both from a newly built object and after StopVideoStatistics, so a
// stop resets name, interval, form and sample flag as well as ending the thread.
void ExpectDefaults(const CZonVideoStatistics& statistics)
{
    EXPECT_FALSE(statistics.IsEnabled());
    EXPECT_FALSE(statistics.IsReporting());
    EXPECT_EQ(5000, statistics.GetInterval());
    EXPECT_EQ("", statistics.GetName());
    EXPECT_TRUE(statistics.IsOneLine());
    EXPECT_FALSE(statistics.HasSeenSample());
}
} // namespace

TEST(CZonVideoStatisticsTest, ReportShowsRatesInTheirUnits)
{
    struct Case
    {
        CZonVideoStatistics::Rates rates;
        const char* expected;
    };
    // The first rate picks the unit: 9999.99 reads as fps and 10000.0 as kHz, and the total
    // follows it (10000 total shows as 10000.00 fps). Bit rates step by 1024: 2000000*8/1024 =
    // 15625 shows as 15625/1024 = 15.26 Mbps, 1024.0 stays 1024.00 kbps, and 3670016 shows as 3.50
    // Gbps.
    const Case cases[] = {
        {{48000.0, 0.0, 48000.0, 0.0},
         "Statistics: Sample rate: 48.000 kHz (total 48.000 kHz), Bit rate: 0.00 kbps (s)"},
        {{30.0, 2000000.0 * 8 / 1024, 29.5, 1.0},
         "Statistics: Frame rate : 30.00 fps (total 29.50 fps), Bit rate: 15.26 Mbps (s)"},
        {{9999.99, 1024.0, 10000.0, 0.0},
         "Statistics: Frame rate : 9999.99 fps (total 10000.00 fps), Bit rate: 1024.00 kbps (s)"},
        {{10000.0, 1024.0 * 1024.0 * 3.5, 0.0, 0.0},
         "Statistics: Sample rate: 10.000 kHz (total 0.000 kHz), Bit rate: 3.50 Gbps (s)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        LogCapture log;
        CZonVideoStatistics::LogResults(c.rates, "s", true);
        EXPECT_EQ(1u, log.Matching(c.expected).size());
    }
}

// In the block form a kHz rate is titled Audio and an fps rate Video; 2048 shows as 2.00 Mbps, and
// each line carries a 48-space indent.
TEST(CZonVideoStatisticsTest, BlockFormNamesTheStreamKind)
{
    const std::string indent(48, ' ');
    struct Case
    {
        CZonVideoStatistics::Rates rates;
        std::string expected;
    };
    const Case cases[] = {
        {{44100.0, 0.0, 44100.0, 0.0},
         "\n" + indent + "Audio statistics (render)\n" + indent + "------------------------------\n" + indent +
             "  Sample rate: 44.100 kHz (total 44.100 kHz)\n" + indent + "  Bit rate   :  0.00 kbps\n" + indent +
             "------------------------------"},
        {{25.0, 2048.0, 25.0, 0.0},
         "\n" + indent + "Video statistics (render)\n" + indent + "------------------------------\n" + indent +
             "  Frame rate : 25.00 fps (total 25.00 fps)\n" + indent + "  Bit rate   :  2.00 Mbps\n" + indent +
             "------------------------------"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        CZonVideoStatistics::LogResults(c.rates, "render", false);
        EXPECT_EQ(1u, log.Matching(c.expected).size()) << c.expected;
    }
}

// With a 100 ms interval, waiting for two "(feed)" lines proves the thread repeats its report
// rather than writing once; each line is then parsed back to check the unit and that the zero byte
// count gives 0.00 kbps.
TEST(CZonVideoStatisticsTest, ReportThreadWritesTheFedRateEachInterval)
{
    LogCapture log;
    CZonVideoStatistics statistics;
    ASSERT_TRUE(statistics.StartVideoStatistics("feed", 100, true));
    EXPECT_TRUE(statistics.IsReporting());
    {
        // Far above the sample-rate threshold however slowly the feeder runs.
        Feeder feeder(statistics, 48000, 0);
        ASSERT_TRUE(WaitUntil([&] { return log.Matching("(feed)").size() >= 2; }));
    }
    statistics.StopVideoStatistics();
    for (const std::string& text : log.Matching("(feed)"))
    {
        const size_t at = text.find("Statistics: ");
        ASSERT_NE(std::string::npos, at) << text;
        double rate = 0.0;
        double total = 0.0;
        char tail[64] = {};
        ASSERT_EQ(3, std::sscanf(text.c_str() + at, "Statistics: Sample rate: %lf kHz (total %lf kHz), %63[^\n]", &rate,
                                 &total, tail))
            << text;
        EXPECT_GT(rate, 10.0);
        EXPECT_STREQ("Bit rate: 0.00 kbps (feed)", tail);
    }
    ExpectDefaults(statistics);
}

// A 20 ms interval gives about ten intervals in 200 ms, all of which must stay silent. The
// zero-frames case waits for HasSeenSample so that the quiet period starts only once the feeder
// has really reached the statistics.
TEST(CZonVideoStatisticsTest, IdleAndNearlyIdleIntervalsWriteNoReport)
{
    struct Case
    {
        const char* name;
        bool feed;
    };
    for (const Case& c : {Case{"silent", false}, Case{"zero-frames", true}})
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        CZonVideoStatistics statistics;
        statistics.StartVideoStatistics(c.name, 20, true);
        if (c.feed)
        {
            // Bytes flow but no frames: the frame rate stays 0.
            Feeder feeder(statistics, 0, 1000);
            ASSERT_TRUE(WaitUntil([&] { return statistics.HasSeenSample(); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        statistics.StopVideoStatistics();
        EXPECT_TRUE(log.Matching(std::string("(") + c.name + ")").empty());
    }
}

// The second start reports success yet leaves name, interval, one-line form and enabled state as
// the first start set them.
TEST(CZonVideoStatisticsTest, SecondStartKeepsTheFirstSettings)
{
    CZonVideoStatistics statistics;
    statistics.StartVideoStatistics("first", 60000, true);
    EXPECT_TRUE(statistics.StartVideoStatistics("second", 100, false));
    EXPECT_EQ("first", statistics.GetName());
    EXPECT_EQ(60000, statistics.GetInterval());
    EXPECT_TRUE(statistics.IsOneLine());
    EXPECT_TRUE(statistics.IsEnabled());
    statistics.StopVideoStatistics();
    ExpectDefaults(statistics);

    // After a stop a new start takes its own settings.
    statistics.StartVideoStatistics("second", 100, false);
    EXPECT_EQ("second", statistics.GetName());
    EXPECT_FALSE(statistics.IsOneLine());
}

// A sample before any start is ignored; after the start the second sample, 5 ms later, gives a
// positive total, and after the stop the rates read 0.0 and samples are ignored again.
TEST(CZonVideoStatisticsTest, SamplesCountOnlyWhileTheReportThreadRuns)
{
    CZonVideoStatistics statistics;
    statistics.AddSample(100, 100);
    EXPECT_FALSE(statistics.HasSeenSample());
    statistics.StopVideoStatistics();
    ExpectDefaults(statistics);

    statistics.StartVideoStatistics("counting", 60000, true);
    statistics.AddSample(100, 100);
    EXPECT_TRUE(statistics.HasSeenSample());
    // The first sample only starts the clocks: nothing counted over no time.
    EXPECT_TRUE(std::isnan(statistics.GetRates().totalFps));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    statistics.AddSample(100, 100);
    EXPECT_GT(statistics.GetRates().totalFps, 0.0);

    statistics.StopVideoStatistics();
    ExpectDefaults(statistics);
    EXPECT_EQ(0.0, statistics.GetRates().totalFps);
    statistics.AddSample(100, 100);
    EXPECT_FALSE(statistics.HasSeenSample());
}

// Two samples of INT32_MAX add up to 4294967294 frames, beyond what int32_t holds, so a total kept
// in a signed 32-bit count would wrap negative and fail the positive-rate checks.
TEST(CZonVideoStatisticsTest, SinceStartCountsGoPastTheThirtyTwoBitRange)
{
    // At 48 kHz a 32-bit frame count overflows after about 12.4 hours.
    CZonVideoStatistics statistics;
    statistics.StartVideoStatistics("long run", 60000, true);
    statistics.AddSample(1, 0); // starts the clocks
    statistics.AddSample(INT32_MAX, 0);
    statistics.AddSample(INT32_MAX, 0);
    const CZonVideoStatistics::Rates rates = statistics.GetRates();
    EXPECT_GT(rates.totalFps, 0.0);
    EXPECT_GT(rates.intervalFps, 0.0);
    statistics.StopVideoStatistics();
}
