// Entry and exit lines of traced scopes, indented per thread.

#include "CZonScopeTrace.h"
#include "ZonLog.h"
#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

ZON_LOG_CHANNEL("CZonScopeTraceTest");

namespace
{

class CZonScopeTraceLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* command : {"notime", "noaddtag", "noaddlevel", "nofunctionminlength"})
            dbgcommand(command);
    }
    void TearDown() override { ZonLog_SetLevelEnabled(ZON_LOG_UNIT.copy.channel, ZON_LOG_INF, true); }

    ZonLogCapture capture;
};

// Splits an exit line's text into the part before "(" of the duration and
// checks that the duration is a number of milliseconds.
std::string WithoutDuration(const std::string& text)
{
    const size_t open = text.rfind("(");
    const size_t close = text.rfind(" msec)\n");
    if (open == std::string::npos || close == std::string::npos || close <= open + 1)
        return text;
    for (size_t i = open + 1; i < close; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return text;
    }
    return text.substr(0, open) + "(N msec)\n";
}

void Inner()
{
    ZON_SCOPE_TRACE("Inner");
}

void Outer()
{
    ZON_SCOPE_TRACE("Outer");
    Inner();
}

TEST_F(CZonScopeTraceLines, NestedScopesAreIndentedByDepth)
{
    Outer();
    const std::string run(20, ' ');
    const auto texts = capture.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], run + " \\ Outer(): \n");
    EXPECT_EQ(texts[1], run + "  \\ Inner(): \n");
    EXPECT_EQ(WithoutDuration(texts[2]), run + "  / Inner(): (N msec)\n");
    EXPECT_EQ(WithoutDuration(texts[3]), run + " / Outer(): (N msec)\n");

    // The depth went back to zero.
    capture.Clear();
    Inner();
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Texts()[0], run + " \\ Inner(): \n");
}

TEST_F(CZonScopeTraceLines, ScopeEnteredWhileItsLevelIsOffWritesNothing)
{
    const int channel = ZON_LOG_UNIT.copy.channel;
    {
        ZonLog_SetLevelEnabled(channel, ZON_LOG_INF, false);
        ZON_SCOPE_TRACE("Quiet");
        ZonLog_SetLevelEnabled(channel, ZON_LOG_INF, true);
    }
    EXPECT_EQ(capture.Count(), 0u);

    // Other levels follow their own bits.
    {
        ZON_SCOPE_TRACE_LEVEL("Debug", ZON_LOG_DBG);
    }
    EXPECT_EQ(capture.Count(), 0u);
    {
        ZON_SCOPE_TRACE_LEVEL("Error", ZON_LOG_ERR);
    }
    EXPECT_EQ(capture.Count(), 2u);
}

TEST_F(CZonScopeTraceLines, LongFunctionTextsAreCut)
{
    const std::string longText(400, 'f');
    {
        ZON_SCOPE_TRACE(longText.c_str());
    }
    const auto texts = capture.Texts();
    ASSERT_EQ(texts.size(), 2u);
    // " \ " and 253 characters of the text: the line text is cut to 255.
    EXPECT_EQ(texts[0], std::string(20, ' ') + " \\ " + std::string(253, 'f') + "(): \n");
}

// Lets a fixed number of threads wait for one another, with a generous
// time-out so that a fault fails the test instead of hanging it.
class Meeting
{
public:
    explicit Meeting(int count) : left_(count) {}
    bool ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--left_ == 0)
            ready_.notify_all();
        return ready_.wait_for(lock, std::chrono::seconds(30), [this] { return left_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    int left_;
};

TEST_F(CZonScopeTraceLines, ThreadsKeepSeparateDepths)
{
    dbgcommand("threadid");
    Meeting bothInside(2);
    Meeting bothDeeper(2);
    auto work = [&]
    {
        ZON_SCOPE_TRACE("Outer");
        EXPECT_TRUE(bothInside.ArriveAndWait());
        {
            ZON_SCOPE_TRACE("Inner");
            EXPECT_TRUE(bothDeeper.ArriveAndWait());
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();

    // Group the lines by their thread id field ("PPPP-TTTT: ").
    std::map<std::string, std::vector<std::string>> byThread;
    for (const std::string& text : capture.Texts())
    {
        const size_t colon = text.find(": ", 20);
        ASSERT_NE(colon, std::string::npos) << text;
        byThread[text.substr(20, colon + 2 - 20)].push_back(WithoutDuration(text.substr(colon + 2)));
    }
    ASSERT_EQ(byThread.size(), 2u);
    for (const auto& thread : byThread)
    {
        const std::vector<std::string> expected = {" \\ Outer(): \n", "  \\ Inner(): \n", "  / Inner(): (N msec)\n",
                                                   " / Outer(): (N msec)\n"};
        EXPECT_EQ(thread.second, expected) << thread.first;
    }
}

} // namespace
