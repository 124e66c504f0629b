/*
 * Checks that the program's 25 log channels sit in the global channel table with level names ERR,
 * WRN, INF and DBG, and with 0x7 in the low four enable bits. It also checks that units naming the
 * same channel share one table entry, and that debug lines are filtered out while info lines reach
 * the captured log.
 */
#include "ZRMXLog.h"

#include "support/AppLogCapture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

// Gives this file a log unit on the MainModel channel, which ZRMX_LOG_UNIT and the logging macros
// below use.
ZRMX_LOG_CHANNEL("MainModel");

namespace
{

// Searches the global table linearly, skipping slots with a null name, and gives -1 when the name
// is absent.
int IndexOf(const char* name)
{
    for (int i = 0; i < kZonLogChannelCount; ++i)
        if (g_ZonLogChannels[i].name != nullptr && std::strcmp(g_ZonLogChannels[i].name, name) == 0)
            return i;
    return -1;
}

} // namespace

TEST(ZRMXLogChannels, TheProgramsChannelsAreRegisteredWithDebugOff)
{
    // An index past the last channel gives null instead of reading out of range.
    ASSERT_EQ(25u, ZRMXLogChannels::count());
    EXPECT_STREQ("ZRMXChannelListModel", ZRMXLogChannels::name(0));
    EXPECT_STREQ("ZRAVManager", ZRMXLogChannels::name(24));
    EXPECT_EQ(nullptr, ZRMXLogChannels::name(25));
    for (size_t i = 0; i < ZRMXLogChannels::count(); ++i)
    {
        const char* name = ZRMXLogChannels::name(i);
        const int index = IndexOf(name);
        ASSERT_GE(index, 0) << name;
        const ZonLogChannel& channel = g_ZonLogChannels[index];
        EXPECT_STREQ("ERR", channel.levelNames[0]) << name;
        EXPECT_STREQ("WRN", channel.levelNames[1]) << name;
        EXPECT_STREQ("INF", channel.levelNames[2]) << name;
        EXPECT_STREQ("DBG", channel.levelNames[3]) << name;
        // Masking with 0xF looks only at the four level bits: 0x7 sets ERR, WRN and INF and leaves
        // DBG, bit 3, clear.
        EXPECT_EQ(0x7u, channel.enableMask & 0xFu) << name;
    }
}

TEST(ZRMXLogChannels, UnitsOfOneNameShareTheEntry)
{
    ZRMXLogUnit second("MainModel");
    EXPECT_EQ(IndexOf("MainModel"), ZRMX_LOG_UNIT.channel());
    EXPECT_EQ(ZRMX_LOG_UNIT.channel(), second.channel());
}

TEST(ZRMXLogChannels, DebugLinesStayOutByDefaultAndInfoLinesAreWritten)
{
    mixora::test::AppLogCapture capture;
    ZRMX_DBG("MainModel::loadSettings", "debug %d", 1);
    EXPECT_TRUE(capture.LinesWith("debug 1").empty());
    ZRMX_INF("MainModel::loadSettings", "info %d", 2);
    const auto lines = capture.LinesWith("info 2");
    ASSERT_EQ(1u, lines.size());
    // The written line carries the product name, the channel and the function name given to the
    // macro.
    EXPECT_NE(std::string::npos, lines[0].find("Mixora")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("MainModel")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("MainModel::loadSettings")) << lines[0];

    // Lines without a channel are not tested.
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRQTSafeConnect::LogQString", "%s", "free line");
    EXPECT_EQ(1u, capture.LinesWith("free line").size());
}
