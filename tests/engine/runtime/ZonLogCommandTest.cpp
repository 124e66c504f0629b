// The command language of the debug log: keywords, filters and channel
// commands.

#include "ZonLog.h"
#include "support/ZonLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Each LineAfter call resets logging to its defaults first, so no setting carries from one case to
// the next.
class ZonLogCommand : public ::testing::Test
{
protected:
    // Runs the commands, then writes one level-2 line and returns everything
    // the debugger output received for that line.
    std::string LineAfter(const std::vector<std::string>& commands, const char* message = "msg")
    {
        ZonLog_ResetToDefaults();
        for (const std::string& command : commands)
            EXPECT_EQ(dbgcommand(command.c_str()), 0) << command;
        // Cleared after the commands, because commands can emit messages of their own.
        capture.Clear();
        // The message is passed through "%s", so it is never read as a format string.
        dbgprintf_(ZON_LOG_INF, "zon", "Chan", "Fn", "%s", message);
        std::string all;
        for (const std::string& text : capture.Texts())
            all += text;
        return all;
    }

    // Collects every text the logger sends to the debugger output while the fixture exists.
    ZonLogCapture capture;
};

const std::string kTag = "zon Chan                      "; // padded to 29, one blank
const std::string kFn = "Fn(): " + std::string(42, ' ');   // padded to 48
const std::string kRun = std::string(20, ' ');             // the fixed blanks
const std::string kStamp = kZonLogStampPattern;            // time of day
const std::string kElapsed = kZonLogElapsedPattern;

TEST_F(ZonLogCommand, LineFormatKeywords)
{
    char ids[32];
    // The expected thread-id prefix: process and thread ids in at least four uppercase hex digits,
    // then a colon and a blank.
    snprintf(ids, sizeof ids, "%04X-%04X: ", static_cast<unsigned>(getpid()), static_cast<unsigned>(gettid()));
    const struct
    {
        std::vector<std::string> commands;
        std::string pattern; // over the whole output, see ZonLogMatches
    } cases[] = {
        {{}, kStamp + (kRun + kTag + "inf " + kFn) + "msg\n"},
        {{"notime"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "time"}, kStamp + (kRun + kTag + "inf " + kFn) + "msg\n"},
        {{"notime", "nofunctionname"}, (kRun + kTag + "inf msg\n")},
        {{"notime", "nofunctionname", "functionname"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "reftime"}, kElapsed + (kRun + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "reftime", "noreftime"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "threadid"}, (kRun + ids + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "threadid", "nothreadid"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "noaddtag"}, (kRun + "inf " + kFn + "msg\n")},
        {{"notime", "noaddtag", "addtag"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "noaddlevel"}, (kRun + kTag + kFn + "msg\n")},
        {{"notime", "noaddlevel", "addlevel"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "nofunctionminlength"}, (kRun + kTag + "inf Fn(): msg\n")},
        {{"notime", "nofunctionminlength", "functionminlength 12"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        // The function-name filter drops the function part of lines whose
        // message contains it (case-sensitive).
        {{"notime", "functionnamefilter sg"}, (kRun + kTag + "inf msg\n")},
        {{"notime", "functionnamefilter SG"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        {{"notime", "functionnamefilter sg", "functionnamefilter"}, (kRun + kTag + "inf " + kFn + "msg\n")},
        // Accepted keywords that change nothing.
        {{"notime", "colorizeloglevel", "functionpurename", "nofunctionpurename", "android_logcat", "oslog"},
         (kRun + kTag + "inf " + kFn + "msg\n")},
        // Leading control bytes and blanks before the keyword are skipped.
        {{"notime", "\t\x01  noaddtag"}, (kRun + "inf " + kFn + "msg\n")},
    };
    for (const auto& c : cases)
    {
        // The commands are bracketed one by one, so a failure message shows exactly what was run.
        std::string command_list;
        for (const auto& command : c.commands)
            command_list += "[" + command + "]";
        const std::string line = LineAfter(c.commands);
        EXPECT_TRUE(ZonLogMatches(line, c.pattern)) << command_list << "\n[" << line << "]";
    }
}

TEST_F(ZonLogCommand, FunctionNameFilterIsCutTo15Characters)
{
    // The filter keeps only its first 15 characters, "0123456789abcde". The message contains them,
    // so the function part is dropped.
    const std::string filtered = LineAfter({"notime", "functionnamefilter 0123456789abcdefXYZ"}, "--0123456789abcde--");
    EXPECT_EQ(filtered, kRun + kTag + "inf --0123456789abcde--\n");
}

TEST_F(ZonLogCommand, DeltaTimeStartsWithTheSecondLine)
{
    ZonLog_ResetToDefaults();
    dbgcommand("notime");
    dbgcommand("deltatime");
    capture.Clear();
    dbgprintf_(2, "zon", "Chan", "Fn", "first");
    dbgprintf_(2, "zon", "Chan", "Fn", "second");
    const auto texts = capture.Texts();
    ASSERT_EQ(texts.size(), 2u);
    // The first line after "deltatime" carries no elapsed field; only the second line does.
    EXPECT_EQ(texts[0], kRun + kTag + "inf " + kFn + "first\n");
    // The second line is matched by pattern, because the elapsed time varies from run to run.
    EXPECT_TRUE(ZonLogMatches(texts[1], kElapsed + kRun + kTag + "inf " + kFn + "second\n")) << texts[1];

    dbgcommand("nodeltatime");
    capture.Clear();
    dbgprintf_(2, "zon", "Chan", "Fn", "third");
    EXPECT_EQ(capture.Only(), kRun + kTag + "inf " + kFn + "third\n");
}

TEST_F(ZonLogCommand, LevelFilters)
{
    // Filters match a substring without regard to case, and quotes group words into one phrase.
    // With several words only the first counts, and an empty or missing argument clears the
    // filter. Each filter holds back only lines of its own level.
    const struct
    {
        const char* command;
        int level;
        const char* message;
        bool written;
    } cases[] = {
        {"filter_info 'two words'", ZON_LOG_INF, "has TWO WORDS in it", true},
        {"filter_info 'two words'", ZON_LOG_INF, "has two and words", false},
        {"filter_info \"two words\"", ZON_LOG_INF, "two words", true},
        {"filter_info 'two words'", ZON_LOG_WRN, "other", true},
        {"filter_info abc def", ZON_LOG_INF, "has def", false},
        {"filter_info abc def", ZON_LOG_INF, "has abc", true},
        {"filter_info", ZON_LOG_INF, "anything", true},
        {"filter_info ''", ZON_LOG_INF, "anything", true},
        {"filter_warning needle", ZON_LOG_WRN, "Needle", true},
        {"filter_warning needle", ZON_LOG_WRN, "hay", false},
        {"filter_warning needle", ZON_LOG_ERR, "hay", true},
        {"filter_debug needle", ZON_LOG_DBG, "hay", false},
        {"filter_debug needle", ZON_LOG_INF, "hay", true},
    };
    for (const auto& c : cases)
    {
        ZonLog_ResetToDefaults();
        EXPECT_EQ(dbgcommand(c.command), 0);
        capture.Clear();
        dbgprintf_(c.level, "zon", "Chan", "Fn", "%s", c.message);
        // One captured text when the line passes the filter, none when it is held back.
        EXPECT_EQ(capture.Count(), c.written ? 1u : 0u) << c.command << " / " << c.message;
    }
    // A debug filter also holds back the commands' own messages.
    ZonLog_ResetToDefaults();
    dbgcommand("filter_debug needle");
    capture.Clear();
    dbgcommand("syslog");
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ZonLogCommand, SinkKeywordsAndTheirMessages)
{
    ZonLog_ResetToDefaults();
    dbgcommand("notime");
    // Command messages use the tag "zon" padded to the same 30 columns, four blanks where the
    // level would be, and the function "dbgcommand" padded to 48.
    const std::string prefix = kRun + "zon" + std::string(27, ' ') + "    " + "dbgcommand(): " + std::string(34, ' ');

    // "null": the message still goes out, then nothing at all.
    capture.Clear();
    EXPECT_EQ(dbgcommand("null"), 0);
    EXPECT_EQ(capture.Only(), prefix + "using /dev/null\n");
    capture.Clear();
    // "lost" and the messages of the two commands after it reach no sink at all.
    dbgprintf_(0, "zon", "Chan", "Fn", "lost");
    dbgcommand("noprintf");
    dbgcommand("nocallback");
    EXPECT_EQ(capture.Count(), 0u);
    // After "oslog", lines reach the capture again; "back" is counted once.
    EXPECT_EQ(dbgcommand("oslog"), 0);
    dbgprintf_(0, "zon", "Chan", "Fn", "back");
    EXPECT_EQ(capture.Count(), 1u);

    // "printf" writes its own message to standard output too; "noprintf"
    // only to the sinks that remain.
    capture.Clear();
    testing::internal::CaptureStdout();
    dbgcommand("printf");
    dbgprintf_(0, "zon", "Chan", "Fn", "both");
    dbgcommand("noprintf");
    dbgprintf_(0, "zon", "Chan", "Fn", "debugger only");
    const std::string out = testing::internal::GetCapturedStdout();
    // Standard output got only the printf message and "both"; level 0 prints as "ERR".
    EXPECT_EQ(out, prefix + "using printf\n" + kRun + kTag + "ERR " + kFn + "both\n");
    const auto texts = capture.Texts();
    // Four texts: the using-printf message, "both", the removing-printf message and "debugger
    // only".
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], prefix + "using printf\n");
    EXPECT_EQ(texts[2], prefix + "removing printf\n");

    // "syslog" without an address keeps lines on the debugger output.
    capture.Clear();
    EXPECT_EQ(dbgcommand("syslog"), 0);
    EXPECT_EQ(capture.Only(), prefix + "using syslog (local)\n");
}

struct CallbackLines
{
    std::vector<std::pair<int, std::string>> lines;
    // Stores each line with its level, copying exactly length bytes.
    static void Receive(void* user, int level, const char* line, int length)
    {
        static_cast<CallbackLines*>(user)->lines.emplace_back(level, std::string(line, static_cast<size_t>(length)));
    }
};

TEST_F(ZonLogCommand, CallbackSink)
{
    CallbackLines received;
    ZonLog_ResetToDefaults();
    ZonLog_SetCallback(&CallbackLines::Receive, &received);
    dbgcommand("notime");
    EXPECT_EQ(dbgcommand("callback"), 0); // its message comes before the sink is on
    dbgprintf_(1, "zon", "Chan", "Fn", "to callback");
    EXPECT_EQ(dbgcommand("nocallback"), 0); // its message comes before the sink is off
    dbgprintf_(1, "zon", "Chan", "Fn", "not to callback");
    // Two lines: "to callback" at level 1 and the removing-callback message at level 3.
    ASSERT_EQ(received.lines.size(), 2u);
    EXPECT_EQ(received.lines[0].first, 1);
    EXPECT_EQ(received.lines[0].second, kRun + kTag + "wrn " + kFn + "to callback\n");
    EXPECT_EQ(received.lines[1].first, 3);
    EXPECT_NE(received.lines[1].second.find("removing callback\n"), std::string::npos);
    // Callback lines also reach the other sinks.
    EXPECT_EQ(capture.Count(), 4u);
}

TEST_F(ZonLogCommand, ChannelCommands)
{
    ZonLogUnitRegistration unit("ZonLogCommandTest.Chan");
    // The index of the channel just registered; cases below address its level slots.
    const int channel = unit.copy.channel;
    ASSERT_GE(channel, 0);
    // bit reads a slot's flag from the channel's enableMask, and slotOf finds the slot holding a
    // level name, or -1.
    const auto bit = [channel](int slot) { return (g_ZonLogChannels[channel].enableMask >> slot) & 1u; };
    const auto slotOf = [channel](const char* name)
    {
        for (int slot = 0; slot < kZonLogLevelSlots; ++slot)
        {
            const char* levelName = g_ZonLogChannels[channel].levelNames[slot];
            if (levelName != nullptr && std::string(levelName) == name)
                return slot;
        }
        return -1;
    };
    const struct
    {
        const char* arguments;
        const char* level;
        unsigned expectedBit;
    } cases[] = {
        {"DBG:1", "DBG", 1},     {"DBG:0", "DBG", 0},
        {"DBG:x", "DBG", 1}, // any flag but 0 is on
        {"DBG", "DBG", 1},   // an existing level keeps its bit
        {"INF:0", "INF", 0},     {"INF:1 WRN:0", "WRN", 0},
        {"NEWOFF", "NEWOFF", 0}, // a new level without flag is added off
        {"NEWON:1", "NEWON", 1}, {"NEWON", "NEWON", 1},
        {"A:1", "A", 1},         {":1", ":1", 0}, // too short to carry a flag: the word is the name
    };
    for (const auto& c : cases)
    {
        const std::string command = std::string("ZonLogCommandTest.Chan ") + c.arguments;
        // A channel command returns the channel's index rather than 0.
        EXPECT_EQ(dbgcommand(command.c_str()), channel) << command;
        // Each case looks its level up again by name, because new names like NEWOFF take slots
        // during the loop.
        const int slot = slotOf(c.level);
        ASSERT_GE(slot, 0) << command;
        EXPECT_EQ(bit(slot), c.expectedBit) << command;
    }
    // Slot 2 is still on after every case.
    EXPECT_EQ(bit(2), 1u);

    // An unknown name is registered, and a statement follows its bits.
    const int fresh = dbgcommand("ZonLogCommandTest.Fresh DBG:1");
    ASSERT_GE(fresh, 0);
    EXPECT_STREQ(g_ZonLogChannels[fresh].name, "ZonLogCommandTest.Fresh");
    // Registering the same name again returns the same index, not a new channel.
    EXPECT_EQ(ZonLog_RegisterChannel("ZonLogCommandTest.Fresh"), fresh);
    // Unregistered here so the name does not remain for later tests.
    ZonLog_UnregisterChannel("ZonLogCommandTest.Fresh");
}

TEST_F(ZonLogCommand, KeywordsAreCaseSensitive)
{
    ZonLog_ResetToDefaults();
    // Mixed-case "NoAddTag" is not the keyword, so it is taken as a channel name and registered.
    const int channel = dbgcommand("NoAddTag");
    EXPECT_GE(channel, 0);
    EXPECT_STREQ(g_ZonLogChannels[channel].name, "NoAddTag");
    ZonLog_UnregisterChannel("NoAddTag");
}

TEST_F(ZonLogCommand, IgnoredCommands)
{
    ZonLog_ResetToDefaults();
    dbgcommand("notime");
    capture.Clear();
    // The null, empty and whitespace-only commands are ignored, as are the last three, which
    // contain byte sequences the parser rejects outright.
    const char* ignored[] = {nullptr, "", "   ", "\t\n", "noaddtag\xff", "\xc0\x80noaddtag", "\xed\xa0\x80"};
    for (const char* command : ignored)
        EXPECT_EQ(dbgcommand(command), 0);
    // None of them switched the tag off.
    dbgprintf_(2, "zon", "Chan", "Fn", "msg");
    EXPECT_EQ(capture.Only(), kRun + kTag + "inf " + kFn + "msg\n");
    // A keyword ends at a byte above 127: "noaddtag" then an argument.
    EXPECT_EQ(dbgcommand("noaddtag\xc3\xa9"), 0);
    capture.Clear();
    dbgprintf_(2, "zon", "Chan", "Fn", "msg");
    EXPECT_EQ(capture.Only(), kRun + "inf " + kFn + "msg\n");
}

} // namespace

namespace
{

// Commands may replace filter texts and sinks while other threads log; the
// sanitizer builds catch a text freed under a reader or a torn sink state.
TEST(ZonLogCommandThreads, CommandsWhileOtherThreadsLog)
{
    ZonLogCapture capture;
    dbgcommand("notime");
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
    {
        // Three writers log an INF line and a WRN line in a loop until stop is set.
        writers.emplace_back(
            [&stop, t]
            {
                while (!stop.load())
                {
                    dbgprintf_(ZON_LOG_INF, "zon", "Chan", "Writer", "line of writer %d", t);
                    dbgprintf_(ZON_LOG_WRN, "zon", "Chan", "Writer", "warning of writer %d", t);
                }
            });
    }
    const char* commands[] = {"filter_info writer",
                              "filter_info",
                              "filter_warning 'of writer'",
                              "filter_warning",
                              "functionnamefilter line",
                              "functionnamefilter",
                              "threadid",
                              "nothreadid",
                              "deltatime",
                              "nodeltatime",
                              "syslog",
                              "noaddtag",
                              "addtag"};
    // The whole command list runs 200 times, switching each setting back and forth while the
    // writers log.
    for (int round = 0; round < 200; ++round)
    {
        for (const char* command : commands)
            dbgcommand(command);
    }
    // Stopped and joined before the capture is read, so no writer adds text during the check.
    stop.store(true);
    for (std::thread& writer : writers)
        writer.join();
    // Every captured text still ends in a newline, so no line was cut short while settings
    // changed.
    for (const std::string& text : capture.Texts())
        EXPECT_EQ(text.back(), '\n');
}

} // namespace
