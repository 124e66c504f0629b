// Channel table, levels and the layout of a log line.

#include "ZonLog.h"
#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

// Registers the channel "ZonLogTest" for this file; the ZON_* macros log under it, as the default
// layout's tag "zon ZonLogTest" shows, and ZON_LOG_UNIT refers to it.
ZON_LOG_CHANNEL("ZonLogTest");

namespace
{

// Right-pads text with blanks up to width; longer text is returned unchanged.
std::string Pad(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// Text after the time stamp and the 20 blanks (time switched off).
std::string Body(const std::string& line)
{
    // Lines shorter than 20 characters give an empty string.
    return line.size() >= 20 ? line.substr(20) : std::string();
}

class ZonLogLine : public ::testing::Test
{
protected:
    ZonLogCapture capture;
};

TEST_F(ZonLogLine, DefaultLayoutHasTimeTagLevelAndPaddedFunctionPart)
{
    ZON_INF("Widget::Run", "value %d", 7);
    const std::string line = capture.Only();
    // The tag part is padded to 29 characters plus a blank, then the level tag with its blank,
    // then "Widget::Run(): " padded to 48. The whole is matched after the stamp pattern and 20
    // blanks.
    const std::string expected = Pad("zon ZonLogTest ", 29) + " " + "inf " + Pad("Widget::Run(): ", 48) + "value 7\n";
    EXPECT_TRUE(ZonLogMatches(line, kZonLogStampPattern + std::string(20, ' ') + expected)) << line;
}

TEST_F(ZonLogLine, TagOffAndIdsOnGiveProcessAndThreadIds)
{
    dbgcommand("noaddtag");
    dbgcommand("threadid");
    dbgcommand("notime");
    ZON_WRN("Widget::Run", "careful");
    char ids[32];
    // With the tag off and threadid on, the tag's place holds process and thread id as at least
    // four upper-case hex digits each, joined by '-' and followed by ": ".
    snprintf(ids, sizeof ids, "%04X-%04X: ", static_cast<unsigned>(getpid()), static_cast<unsigned>(gettid()));
    EXPECT_EQ(Body(capture.Only()), std::string(ids) + "wrn " + Pad("Widget::Run(): ", 48) + "careful\n");
}

TEST_F(ZonLogLine, LevelTags)
{
    dbgcommand("notime");
    dbgcommand("noaddtag");
    dbgcommand("nofunctionname");
    const struct
    {
        int level;
        const char* tag;
    } cases[] = {{0, "ERR"}, {1, "wrn"}, {2, "inf"}, {3, "   "}, {7, "   "}};
    for (const auto& c : cases)
    {
        capture.Clear();
        dbgprintf_(c.level, "zon", "ZonLogTest", "F", "m");
        EXPECT_EQ(Body(capture.Only()), std::string(c.tag) + " m\n") << c.level;
    }
}

// With functionminlength, "name(): " is padded to 48 characters, 7 + 41 for "abc". An empty
// function name gives no part at all. Names are not cut when longer than the field. A name
// starting with '/' or '\' gets one extra leading blank, and the one starting with a blank gets a
// second.
TEST_F(ZonLogLine, FunctionPart)
{
    dbgcommand("notime");
    dbgcommand("noaddtag");
    dbgcommand("noaddlevel");
    const struct
    {
        const char* function;
        bool fill;
        std::string part;
    } cases[] = {
        {"abc", true, "abc(): " + std::string(41, ' ')},
        {"abc", false, "abc(): "},
        {"", true, ""},
        {" \\ Outer", false, "  \\ Outer(): "},
        {"/ Outer", false, " / Outer(): "},
        {"\\ Outer", false, " \\ Outer(): "},
        {"A::VeryLongFunctionNameThatIsLongerThanTheField", true,
         "A::VeryLongFunctionNameThatIsLongerThanTheField(): "},
    };
    for (const auto& c : cases)
    {
        capture.Clear();
        dbgcommand(c.fill ? "functionminlength" : "nofunctionminlength");
        dbgprintf_(2, "zon", "ZonLogTest", c.function, "m");
        EXPECT_EQ(Body(capture.Only()), c.part + "m\n") << c.function;
    }
    EXPECT_EQ(std::string("abc(): ").size() + 41, 48u);
}

TEST_F(ZonLogLine, TagIsCutTo31CharactersAndFollowedByOneBlank)
{
    dbgcommand("notime");
    dbgcommand("noaddlevel");
    dbgcommand("nofunctionname");
    const std::string longName(40, 'c');
    dbgprintf_(2, "zon", longName.c_str(), "F", "m");
    // The tag "zon " plus a 40-character channel name is cut to 31 characters, "zon " and 27 'c',
    // then one blank follows. An empty channel name leaves "zon " padded to 29.
    EXPECT_EQ(Body(capture.Only()), "zon " + std::string(27, 'c') + " m\n");

    capture.Clear();
    dbgprintf_(2, "zon", "", "F", "m");
    EXPECT_EQ(Body(capture.Only()), Pad("zon ", 29) + " m\n");
}

TEST_F(ZonLogLine, LongMessagesAreCutAt4095CharactersWithoutLineFeed)
{
    const std::string message(5000, 'x');
    ZON_ERR("F", "%s", message.c_str());
    const std::string line = capture.Only();
    EXPECT_EQ(line.size(), 4095u);
    EXPECT_EQ(line.back(), 'x');

    // Lines up to 4093 characters get their line feed; longer ones do not.
    dbgcommand("notime");
    dbgcommand("noaddtag");
    dbgcommand("noaddlevel");
    dbgcommand("nofunctionname");
    // With every prefix off, a line is 20 blanks plus the text. At 4093 characters the line feed
    // fits and gives 4094 bytes. At 4094 the line is already 4094 and gets no line feed, so both
    // captures are 4094 bytes long.
    for (size_t length : {4093u, 4094u})
    {
        capture.Clear();
        const std::string text(length - 20, 'y');
        ZON_ERR("F", "%s", text.c_str());
        const std::string got = capture.Only();
        EXPECT_EQ(got.size(), 4094u) << length;
        EXPECT_EQ(got.back() == '\n', length == 4093u) << length;
    }
}

// A message ending in '\n' or '\r' is passed through as is, without an appended line feed.
TEST_F(ZonLogLine, MessageEndingInLineFeedOrReturnGetsNoSecond)
{
    dbgcommand("notime");
    dbgcommand("noaddtag");
    dbgcommand("noaddlevel");
    dbgcommand("nofunctionname");
    for (const char* message : {"a\n", "a\r"})
    {
        capture.Clear();
        ZON_ERR("F", "%s", message);
        EXPECT_EQ(Body(capture.Only()), message);
    }
}

TEST_F(ZonLogLine, MalformedFormatIsRefusedWithWarning)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const char* formats[] = {"%q", "trailing %", "count %n", "%1$d %d", "%lk"};
    for (const char* format : formats)
    {
        capture.Clear();
        std::string copy = format; // not a literal, so the compiler cannot check it
        // The extra arguments 1 and 2 are supplied, so a refusal is due to the format text itself.
        // The warning quotes the refused format, and with a 402-character format the whole warning
        // is cut to 255 characters.
        dbgprintf_(0, "zon", "ZonLogTest", "F", copy.c_str(), 1, 2);
        EXPECT_EQ(capture.Only(), std::string("ZON WARNING dbgprintf_() - invalid format string: ") + format + "\n");
    }
    capture.Clear();
    const std::string longFormat = "%q" + std::string(400, 'z');
    dbgprintf_(0, "zon", "ZonLogTest", "F", longFormat.c_str());
    EXPECT_EQ(capture.Only().size(), 255u);

    // Well-formed conversions still work, including the ones without arguments.
    dbgcommand("notime");
    dbgcommand("noaddtag");
    dbgcommand("noaddlevel");
    dbgcommand("nofunctionname");
    capture.Clear();
    const std::string good = "%d%% %5.2f %-3s %lld %zu %*d";
    // Traced: "1", "%", " ", " 2.50", " ", "ab ", " ", "3", " ", "4", " ", and %*d with width 2
    // and value 5 gives " 5"; together "1%  2.50 ab  3 4  5".
    dbgprintf_(0, "zon", "", "F", good.c_str(), 1, 2.5, "ab", 3LL, size_t{4}, 2, 5);
    EXPECT_EQ(Body(capture.Only()), "1%  2.50 ab  3 4  5\n");
#pragma GCC diagnostic pop
}

TEST_F(ZonLogLine, LevelFilterMatchesFunctionOrMessageIgnoringCase)
{
    dbgcommand("notime");
    dbgcommand("noaddtag");
    dbgcommand("noaddlevel");
    dbgcommand("nofunctionname");
    // A level-1 line is written when "abc" occurs in its function or message in any case. Level 0
    // and level 2 lines pass here without a match. Clearing the filter text lets level-1 lines
    // through again.
    ZonLog_SetLevelFilter("abc", ZON_LOG_WRN);
    const struct
    {
        int level;
        const char* function;
        const char* message;
        bool written;
    } cases[] = {
        {1, "Widget::ABCx", "m", true}, {1, "F", "xxAbCxx", true}, {1, "F", "nothing", false},
        {0, "F", "nothing", true},      {2, "F", "nothing", true},
    };
    for (const auto& c : cases)
    {
        capture.Clear();
        dbgprintf_(c.level, "zon", "", c.function, "%s", c.message);
        EXPECT_EQ(capture.Count(), c.written ? 1u : 0u) << c.function << " " << c.message;
    }
    ZonLog_SetLevelFilter("", ZON_LOG_WRN);
    capture.Clear();
    dbgprintf_(1, "zon", "", "F", "nothing");
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(ZonLogChannels, RepeatedRegistrationSharesTheEntryAndKeepsItsBits)
{
    // Registering the same name again returns the same index, while a name differing only in case
    // gets another entry, which is unregistered at once. The low four mask bits stay 0x7 even
    // after a second unit asks for DBG.
    ZonLogUnitRegistration first("ZonLogTest.Shared");
    const int channel = first.copy.channel;
    ASSERT_GE(channel, 0);
    EXPECT_EQ(ZonLog_RegisterChannel("ZonLogTest.Shared"), channel);
    EXPECT_NE(ZonLog_RegisterChannel("zonlogtest.shared"), channel); // case matters
    ZonLog_UnregisterChannel("zonlogtest.shared");
    EXPECT_EQ(g_ZonLogChannels[channel].enableMask & 0xF, 0x7u);
    {
        // A second unit asking for DBG on finds the existing levels.
        ZonLogUnitRegistration second("ZonLogTest.Shared", true);
        EXPECT_EQ(second.copy.channel, channel);
        EXPECT_EQ(second.copy.levels[3], 3);
        EXPECT_EQ(g_ZonLogChannels[channel].enableMask & 0xF, 0x7u);
        EXPECT_EQ(second.copy.name, nullptr);
        EXPECT_STREQ(second.record.name, "ZonLogTest.Shared");
    }
    // The first unit to go removes the entry for all; the mask stays.
    EXPECT_EQ(g_ZonLogChannels[channel].name, nullptr);
    EXPECT_EQ(g_ZonLogChannels[channel].enableMask & 0xF, 0x7u);
    EXPECT_STREQ(ZonLog_ChannelName(channel), "");
}

// The 64 pairs of same-sized blocks filled with 'X' would overwrite the name and level texts if
// their memory had been freed and reused. Registering again returns the very same name pointer.
TEST(ZonLogChannels, NamesStayReadableAfterTheChannelIsUnregistered)
{
    // A thread still logging at exit may hold the name it read from the
    // table; the name must stay valid after the channel goes.
    const char* name = nullptr;
    const char* level = nullptr;
    {
        ZonLogUnitRegistration unit("ZonLogTest.Retired");
        ASSERT_GE(unit.copy.channel, 0);
        name = ZonLog_ChannelName(unit.copy.channel);
        level = g_ZonLogChannels[unit.copy.channel].levelNames[1];
        ASSERT_STREQ(name, "ZonLogTest.Retired");
        ASSERT_STREQ(level, "WRN");
    }
    // Blocks of the same size that would take the freed memory.
    std::vector<char*> blocks;
    for (int i = 0; i < 64; ++i)
    {
        blocks.push_back(static_cast<char*>(malloc(sizeof("ZonLogTest.Retired"))));
        memset(blocks.back(), 'X', sizeof("ZonLogTest.Retired"));
        blocks.push_back(static_cast<char*>(malloc(sizeof("WRN"))));
        memset(blocks.back(), 'X', sizeof("WRN"));
    }
    EXPECT_STREQ(name, "ZonLogTest.Retired");
    EXPECT_STREQ(level, "WRN");
    for (char* block : blocks)
        free(block);

    // Registering the name again reuses the kept copy.
    ZonLogUnitRegistration again("ZonLogTest.Retired");
    EXPECT_EQ(ZonLog_ChannelName(again.copy.channel), name);
}

TEST(ZonLogChannels, LevelsAndTheirBits)
{
    ZonLogCapture capture;
    ZonLogUnitRegistration unit("ZonLogTest.Levels");
    const int channel = unit.copy.channel;
    ASSERT_GE(channel, 0);
    // Slots 0 to 3 exist after registration. Registering "DBG" again returns its slot 3 without
    // enabling it, though true is passed. Setting slot 35 reaches slot 3, as 35 % 32 = 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(unit.copy.levels[i], i);
    EXPECT_TRUE(ZonLog_IsEnabled(channel, ZON_LOG_INF));
    EXPECT_FALSE(ZonLog_IsEnabled(channel, ZON_LOG_DBG));
    EXPECT_EQ(ZonLog_RegisterLevel(channel, "DBG", true), 3);
    EXPECT_FALSE(ZonLog_IsEnabled(channel, ZON_LOG_DBG));
    ZonLog_SetLevelEnabled(channel, 35, true); // slot mod 32
    EXPECT_TRUE(ZonLog_IsEnabled(channel, ZON_LOG_DBG));
    ZonLog_SetLevelEnabled(channel, 3, false);

    // A new level gets the next free slot, 4, and is enabled when asked. Once all
    // kZonLogLevelSlots slots are used, registration returns 0. Channel -1 and kZonLogChannelCount
    // are out of range, so registering returns 0, enabling does nothing, and IsEnabled is false.
    EXPECT_EQ(ZonLog_RegisterLevel(channel, "TRACE", true), 4);
    EXPECT_TRUE(ZonLog_IsEnabled(channel, 4));
    for (int slot = 5; slot < kZonLogLevelSlots; ++slot)
        EXPECT_EQ(ZonLog_RegisterLevel(channel, ("L" + std::to_string(slot)).c_str(), false), slot);
    EXPECT_EQ(ZonLog_RegisterLevel(channel, "OneTooMany", true), 0);

    for (int bad : {-1, kZonLogChannelCount})
    {
        EXPECT_EQ(ZonLog_RegisterLevel(bad, "ERR", true), 0);
        ZonLog_SetLevelEnabled(bad, 0, true);
        EXPECT_FALSE(ZonLog_IsEnabled(bad, 0));
    }
}

TEST(ZonLogChannels, FullTableGivesMinusOneAndSilentStatements)
{
    std::vector<std::string> names;
    int last = 0;
    // Registration fills the table until it returns -1; names also keeps that refused name. A unit
    // created while the table is full gets channel -1, which no level is enabled for and which a
    // command naming it cannot reach. The entries are unregistered afterwards so later tests find
    // room.
    while (last >= 0)
    {
        names.push_back("ZonLogTest.Fill" + std::to_string(names.size()));
        last = ZonLog_RegisterChannel(names.back().c_str());
    }
    {
        ZonLogCapture capture;
        ZonLogUnitRegistration unit("ZonLogTest.NoRoom");
        EXPECT_EQ(unit.copy.channel, -1);
        EXPECT_FALSE(ZonLog_IsEnabled(unit.copy.channel, ZON_LOG_ERR));
        EXPECT_EQ(dbgcommand("ZonLogTest.NoRoom DBG:1"), -1);
    }
    for (const std::string& name : names)
        ZonLog_UnregisterChannel(name.c_str());
}

TEST_F(ZonLogLine, DebugStatementsNeedTheirBit)
{
    dbgcommand("notime");
    dbgcommand("noaddtag");
    ZON_DBG("F", "hidden");
    EXPECT_EQ(capture.Count(), 0u);
    // The channel command returns the channel's index. A level-3 line then shows three blanks for
    // its tag plus the separating blank before the padded function part. DBG:0 switches the level
    // off again for later tests.
    EXPECT_EQ(dbgcommand("ZonLogTest DBG:1"), ZON_LOG_UNIT.copy.channel);
    ZON_DBG("F", "shown");
    EXPECT_EQ(Body(capture.Only()), "    " + Pad("F(): ", 48) + "shown\n");
    dbgcommand("ZonLogTest DBG:0");
    capture.Clear();
    ZON_DBG("F", "hidden");
    EXPECT_EQ(capture.Count(), 0u);
}

} // namespace
