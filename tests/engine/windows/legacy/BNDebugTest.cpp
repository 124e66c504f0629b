/*
 * Checks the trace functions on a simulated system by reading back what they wrote to the debugger
 * sink, standard output or a log file. The BNDebugTrace fixture registers the test thread in the
 * shared trace cache in SetUp and keeps a pointer to its thread record. Configure then overwrites
 * that record's sinks, prefix mode, category mask and level limit in place, and TearDown ends the
 * registration. Debugger lines are drained at both ends so no text crosses from one test to the
 * next. Tests without the fixture cover the unregistered case, reference counting on termination,
 * records for new threads and error texts.
 */
#include "BNDebug.h"
#include "BNWideFormat.h"
#include "CBNTraceScope.h"
#include "support/BNDebugTestInit.h"

#include "ZonString.h"

#include "SimSystem.h"
#include "WinError.h"
#include "WinSharedMemory.h"
#include "WinSync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// A registered test thread; the registration ends with the fixture.
class BNDebugTrace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drains lines left by an earlier test, so the first take in the test body holds only that
        // test's output.
        BNDebugTestTakeDebuggerLines();
        // A fatal failure here skips the test body, so no body runs with a null record.
        ASSERT_TRUE(BNDebugTestInitThread(config)) << "no room in the trace cache";
        // The record lives in the shared cache and stays valid only until TearDown ends the
        // registration.
        record = BNDebugTestThreadRecord();
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        // Ends the registration before draining, so lines written by the termination itself are
        // thrown away too.
        BNDebugTestTerminateThread();
        BNDebugTestTakeDebuggerLines();
    }
    // Writes straight into the shared record and overrides what config set at registration; every
    // later trace call on this thread reads these fields.
    void Configure(uint32_t sinks, uint32_t prefixMode, uint32_t mask, int32_t limit)
    {
        record->sinkFlags = sinks;
        record->prefixMode = prefixMode;
        record->categoryMask = mask;
        record->levelLimit = limit;
    }

    // Left at its defaults; tests change the record through Configure instead.
    BNDebugTestConfig config;
    BNDEBUG_ThreadRecord* record = nullptr;
};

TEST(BNDebugUninitialised, TraceCallsWriteNothingAndReportNothing)
{
    // Throws away earlier output so the final comparison sees only these calls.
    mixora::sim::TakeDebugOutput();
    BNDEBUG_TraceMessage(2, 4, u"message %d", 1);
    BNDEBUG_TraceEnter(2, 4, u"enter");
    BNDEBUG_TraceLeave(2, 4, u"leave");
    {
        // Both the constructor and the destructor take the unregistered path.
        CBNTraceScope scope(2, 4, u"Function", u"argument");
    }
    EXPECT_EQ(mixora::sim::TakeDebugOutput(), "");
    // The mapping and the mutex exist afterwards.
    const std::u16string name = u"BNDEBUG_PROCESS_CACHE_VERSION_X64_07";
    // The name is matched exactly, so this check fails if the cache name changes.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    EXPECT_NE(mapping, nullptr);
    if (mapping != nullptr)
        CloseHandle(mapping);
    HANDLE mutex = OpenMutexW(0, FALSE, (name + u"_Mutex").c_str());
    EXPECT_NE(mutex, nullptr);
    if (mutex != nullptr)
        CloseHandle(mutex);
    // The same -1 the termination test sees once the last reference has freed the records, so no
    // thread is counted for this process.
    EXPECT_EQ(BNDEBUG_CountThreads(GetCurrentProcessId()), -1);
}

TEST_F(BNDebugTrace, LevelLimitAndCategoryMaskSelectTheLines)
{
    struct Case
    {
        int level;
        DWORD category;
        bool written;
    };
    // With mask 4 and limit 3: levels 2 and 3 pass, so the limit is inclusive; 5 is over it;
    // category 8 shares no bit with 4; level 0 is dropped although it is under the limit;
    // 0xFFFFFFFF & 4 is 4, so it passes.
    const Case cases[] = {{2, 4, true}, {3, 4, true}, {5, 4, false}, {2, 8, false}, {0, 4, false}, {2, 0xFFFFFFFF, true}};
    Configure(kBNDebugSinkDebugger, 1, 4, 3);
    for (const Case& c : cases)
    {
        BNDEBUG_TraceMessage(c.level, c.category, u"line %d/%u", c.level, c.category);
        // Drained after every call, so each case is judged on its own output.
        const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
        if (c.written)
        {
            ASSERT_EQ(lines.size(), 1u) << c.level << "/" << c.category;
            // Only the text after the prefix is checked.
            EXPECT_NE(lines[0].find("line " + std::to_string(c.level)), std::string::npos);
        }
        else
        {
            EXPECT_TRUE(lines.empty()) << c.level << "/" << c.category;
        }
    }
    // A record with no sinks or no prefix mode writes nothing.
    Configure(0, 1, 4, 3);
    BNDEBUG_TraceMessage(2, 4, u"silent");
    Configure(kBNDebugSinkDebugger, 0, 4, 3);
    BNDEBUG_TraceMessage(2, 4, u"silent");
    // Both silent calls come before this single take, so output from either one fails the check.
    EXPECT_TRUE(BNDebugTestTakeDebuggerLines().empty());
}

TEST_F(BNDebugTrace, EnterMessageLeaveIndentWithOneBar)
{
    Configure(kBNDebugSinkDebugger, 1, 0xFFFFFFFF, 9);
    BNDEBUG_TraceEnter(3, 1, u"%s(%s)", u"Outer", u"x");
    // %S takes a narrow string in this wide formatting.
    BNDEBUG_TraceMessage(3, 1, u"inside %S", "narrow");
    BNDEBUG_TraceLeave(3, 1, u"%s()", u"Outer");
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 3u);
    // Level 3 has the tag "WRN", and prefix mode 1 adds nothing else. The enter line starts with a
    // backslash, and the bar on the middle line is the indentation it opened.
    EXPECT_EQ(lines[0], "WRN \\ Outer(x)");
    EXPECT_EQ(lines[1], "WRN | inside narrow");
    EXPECT_EQ(lines[2], "WRN / Outer()");
    // The leave takes the bar off again, so the indentation ends empty.
    EXPECT_EQ(record->indentation[0], 0);
}

TEST_F(BNDebugTrace, LevelTags)
{
    Configure(kBNDebugSinkDebugger, 1, 0xFFFFFFFF, 9);
    // Every tag is four characters wide; levels 5 and 6 get blanks.
    const char* const tags[] = {"MSG ", "ERR ", "WRN ", "USR ", "    ", "    "};
    for (int level = 1; level <= 6; ++level)
    {
        BNDEBUG_TraceMessage(level, 1, u"x");
        const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
        ASSERT_EQ(lines.size(), 1u);
        // Mode 1 puts a space between the tag and the text, so level 2 gives "ERR  x" with two
        // spaces.
        EXPECT_EQ(lines[0], std::string(tags[level - 1]) + " x");
    }
}

TEST_F(BNDebugTrace, PrefixModeOneToStandardOutput)
{
    Configure(kBNDebugSinkStdout, 1, 0xFFFFFFFF, 9);
    ::testing::internal::CaptureStdout();
    BNDEBUG_TraceMessage(3, 1, u"hello");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Standard output keeps the line feed, which the taken debugger lines are compared without.
    EXPECT_EQ(out, "WRN  hello\n");
}

TEST_F(BNDebugTrace, PrefixForms)
{
    Configure(kBNDebugSinkDebugger, 2, 0xFFFFFFFF, 9);
    BNDEBUG_TraceMessage(3, 1, u"two");
    std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d 0x\?\?\?: WRN  two)"))) << lines[0];

    char ids[32];
    // Uppercase hex, four digits at least: process 0x1A and thread 0x2B would give "001A-002B".
    std::snprintf(ids, sizeof ids, "%04X-%04X", static_cast<unsigned>(GetCurrentProcessId()),
                  static_cast<unsigned>(GetCurrentThreadId()));
    const std::string time = R"(\d\d:\d\d:\d\d\.\d\d\d)";
    // The memory field is seven characters, then K, then a nine-character signed change in
    // parentheses, as the "%7dK(%+9d)" case in the formatting test produces.
    const std::regex memory(time + R"( [ \d]{6}\dK\([ +\-\d]{8}\d\) )" + ids + ": WRN  three");
    Configure(kBNDebugSinkDebugger, 3, 0xFFFFFFFF, 9);
    // Zeroed so that a value above 0 afterwards shows the trace read and stored a new working set.
    record->workingSetKB = 0;
    BNDEBUG_TraceMessage(3, 1, u"three");
    lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], memory)) << lines[0];
    EXPECT_GT(record->workingSetKB, 0);
    // The padded form stands when no memory figure can be read: here for a
    // process id that does not run (the same form as for an unchanged
    // working set).
    const DWORD ghostProcess = 0x7FFFFFF0;
    const DWORD ghostThread = 0x1234;
    {
        // The lock is held while the records are made, written to and reset.
        CBNDebugCacheLock lock;
        // Returns a record even for a process id that does not run.
        BNDEBUG_ProcessRecord* ghost = BNDEBUG_GetProcInfoPtr(ghostProcess, false, true);
        ASSERT_NE(ghost, nullptr);
        // Counted by hand, because no init call counted this record; it is set back afterwards so
        // the made-up record does not stay counted under this id.
        ghost->referenceCount = 1;
        BNDEBUG_ThreadRecord* thread = BNDEBUG_GetThreadInfoPtr(ghostProcess, ghostThread, false, true);
        ASSERT_NE(thread, nullptr);
        thread->sinkFlags = kBNDebugSinkDebugger;
        thread->categoryMask = 1;
        // The text already carries the leading space that the trace calls put between the tag and
        // the message.
        BNDEBUG_TraceOutput(ghostProcess, ghostThread, 3, 1, u" three");
        ghost->referenceCount = 0;
        ghost->processId = 0;
    }
    lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 1u);
    // 21 spaces: the one after the time plus 20 blanks in place of the memory field, which is
    // "%7dK(%+9d) " (7 + 1 + 1 + 9 + 1 + 1 characters).
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(time + " {21}7FFFFFF0-1234: WRN  three"))) << lines[0];
}

TEST_F(BNDebugTrace, ScopeTracesEntryAndExitWithSeconds)
{
    // Mask 4 and limit 6, so the level-6 scope is traced and the level-7 scope is not.
    Configure(kBNDebugSinkDebugger, 1, 4, 6);
    {
        CBNTraceScope scope(6, 4, u"CGraphDriverInfo::QueryDriverInfo", u"USB\\VID_1234");
        // Untraced at both ends, so only the outer scope's two lines appear.
        CBNTraceScope off(7, 4, u"TooDetailed", nullptr);
    }
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 2u);
    // Level 6 has a blank tag. The entry line puts the argument in parentheses.
    EXPECT_EQ(lines[0], "    \\ CGraphDriverInfo::QueryDriverInfo(USB\\VID_1234)");
    // The exit line has empty parentheses and the elapsed time in seconds with three decimals.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(    / CGraphDriverInfo::QueryDriverInfo\(\) \(\d+\.\d\d\d sec\))")))
        << lines[1];
}

TEST_F(BNDebugTrace, TextsAreCutAtTheirLimits)
{
    Configure(kBNDebugSinkDebugger, 1, 0xFFFFFFFF, 9);
    const std::u16string longText(10000, u'a');
    BNDEBUG_TraceMessage(3, 1, u"%s", longText.c_str());
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 1u);
    // The whole line, its line feed included, holds at most 4,095 units.
    EXPECT_EQ(lines[0].size(), 4094u);
}

TEST_F(BNDebugTrace, CorruptSharedFieldsAreReadWithinTheirSize)
{
    // The file sink is on as well, so the pending text and the path are used during these calls.
    Configure(kBNDebugSinkDebugger | kBNDebugSinkFile, 1, 0xFFFFFFFF, 9);
    // Another process left the indentation, the pending text and the path
    // without terminators.
    for (WCHAR& unit : record->indentation)
        unit = u'|';
    BNDEBUG_ProcessRecord* process = BNDebugTestProcessRecord();
    ASSERT_NE(process, nullptr);
    for (WCHAR& unit : process->pendingFileText)
        unit = u'p';
    for (WCHAR& unit : record->logFilePath)
        unit = u'x';
    BNDEBUG_TraceEnter(3, 1, u"deep");
    BNDEBUG_TraceLeave(3, 1, u"back");
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LE(lines[0].size(), 4095u);
    // After the calls, the last unit of each filled field is a terminator.
    EXPECT_EQ(record->indentation[kBNDebugIndentUnits - 1], 0);
    EXPECT_EQ(process->pendingFileText[kBNDebugPendingUnits - 1], 0);
    // Empties the filled fields, so TearDown's termination does not use the made-up path or
    // pending text.
    process->pendingFileText[0] = 0;
    record->logFilePath[0] = 0;
    record->indentation[0] = 0;
}

TEST_F(BNDebugTrace, FileSinkIsWrittenWhenTheRegistrationEnds)
{
    char folder[] = "/tmp/bndebug-XXXXXX";
    // mkdtemp replaces the X's in place, so folder then holds the created directory's name.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/trace.log";
    // Converted to UTF-16 and copied into the record, bounded by kBNDebugPathUnits.
    BNWideCopy(record->logFilePath, kBNDebugPathUnits, ZonString_Utf8ToUtf16(path));
    Configure(kBNDebugSinkFile, 1, 0xFFFFFFFF, 9);
    BNDEBUG_TraceMessage(2, 1, u"to the file %d", 42);
    // Writes the pending text to the file, so it can be read back before TearDown.
    BNDEBUG_FlushFileText();
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    // Level 2 has the tag "ERR", and the file line ends with a line feed.
    EXPECT_EQ(content.str(), "ERR  to the file 42\n");
    std::remove(path.c_str());
    ::rmdir(folder);
}

TEST_F(BNDebugTrace, TerminatingAThreadWithoutRecordWarnsAndCountsNothing)
{
    BNDEBUG_ProcessRecord* process = BNDebugTestProcessRecord();
    ASSERT_NE(process, nullptr);
    const int16_t before = process->referenceCount;
    // 0xBEEF is not registered, so no record is found and no count changes.
    TraceTerminateThreadById(0xBEEF, true, false);
    EXPECT_EQ(process->referenceCount, before);
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 1u);
    // "ES:    " is "ES: " left-aligned in six columns plus a space, the "%-6s " form checked in
    // the formatting test.
    EXPECT_NE(lines[0].find("ES:    "), std::string::npos);
    EXPECT_NE(lines[0].find("TraceTerminateThread() WARNING: Thread BEEF not found: Currently 1 threads are active!!!"),
              std::string::npos)
        << lines[0];
    // Still 1: the fixture's own registration.
    EXPECT_EQ(BNDEBUG_CountThreads(GetCurrentProcessId()), 1);
}

TEST(BNDebugTerminate, LastReferenceReportsAndFreesTheRecords)
{
    // This test registers without the fixture because it ends the registration itself.
    ASSERT_TRUE(BNDebugTestInitThread(BNDebugTestConfig()));
    BNDebugTestTakeDebuggerLines();
    TraceTerminateThread(true, false);
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Reference count - Process 1 -> 0 / Thread  1 -> 0 / LAST THREAD REF released"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("Last reference for this process was removed!"), std::string::npos) << lines[1];
    // Both counts reached 0, so the records are gone and the process reports -1.
    EXPECT_EQ(BNDEBUG_CountThreads(GetCurrentProcessId()), -1);
    // A second end finds no record and does nothing.
    TraceTerminateThread(true, false);
    EXPECT_TRUE(BNDebugTestTakeDebuggerLines().empty());
}

TEST(BNDebugTerminate, UninitialisedRecordIsReported)
{
    // A record that exists but was never counted.
    ASSERT_NE(BNDEBUG_GetProcInfoPtr(GetCurrentProcessId(), false, true), nullptr);
    BNDebugTestTakeDebuggerLines();
    TraceTerminateThread(true, false);
    const std::vector<std::string> lines = BNDebugTestTakeDebuggerLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("BNDEBUG_GetProcInfoPtr() - ERROR function called before TraceInitInternal()"),
              std::string::npos)
        << lines[0];
    // Clean up: count it once and end it.
    ASSERT_TRUE(BNDebugTestInitThread(BNDebugTestConfig()));
    BNDebugTestTerminateThread();
    BNDebugTestTakeDebuggerLines();
}

TEST(BNDebugThreads, NewThreadRecordCopiesTheFirstRecordsConfiguration)
{
    BNDebugTestConfig config;
    config.prefixMode = 1;
    config.levelLimit = 4;
    config.categoryMask = 0x30;
    ASSERT_TRUE(BNDebugTestInitThread(config));
    DWORD otherId = 0;
    // Copied by value inside the other thread, so the checks do not read the shared record after
    // that thread has gone.
    BNDEBUG_ThreadRecord copy{};
    std::thread other(
        [&]
        {
            otherId = GetCurrentThreadId();
            // The record is created while running on the new thread, and its settings come from
            // the first record.
            if (BNDEBUG_ThreadRecord* created = BNDEBUG_GetThreadInfoPtr(GetCurrentProcessId(), otherId, false, true))
                copy = *created;
        });
    other.join();
    EXPECT_EQ(copy.threadId, otherId);
    EXPECT_EQ(copy.levelLimit, 4);
    EXPECT_EQ(copy.categoryMask, 0x30u);
    EXPECT_EQ(copy.prefixMode, 1u);
    EXPECT_EQ(copy.marker, kBNDebugThreadMarker);
    // 2: the other thread's record stays after that thread exits.
    EXPECT_EQ(BNDEBUG_CountThreads(GetCurrentProcessId()), 2);
    // Ends only the main thread's registration.
    BNDebugTestTerminateThread();
    BNDebugTestTakeDebuggerLines();
}

TEST(BNDebugErrorText, SystemTextsAndCodesWithoutText)
{
    WCHAR buffer[260] = {};
    // Known codes give "Error 0x" plus eight hex digits, a colon and the system text; a return of
    // 0 means a text was found.
    EXPECT_EQ(BNDEBUG_GetErrorText(ERROR_FILE_NOT_FOUND, buffer, 260, false), 0);
    EXPECT_EQ(ZonString_Utf16ToUtf8(buffer), "Error 0x00000002: The file could not be found.");
    // The last argument puts a line feed and a tab between the code and the text.
    EXPECT_EQ(BNDEBUG_GetErrorText(ERROR_FILE_NOT_FOUND, buffer, 260, true), 0);
    EXPECT_EQ(ZonString_Utf16ToUtf8(buffer), "Error 0x00000002:\n\tThe file could not be found.");
    // Codes with no text return 1 and give only the code.
    EXPECT_EQ(BNDEBUG_GetErrorText(0x12345678, buffer, 260, false), 1);
    EXPECT_EQ(ZonString_Utf16ToUtf8(buffer), "Error 0x12345678");
    // Eight units hold seven characters plus the terminator, so the text is cut to "Error 0" and
    // the result is still 0.
    EXPECT_EQ(BNDEBUG_GetErrorText(ERROR_FILE_NOT_FOUND, buffer, 8, false), 0);
    EXPECT_EQ(ZonString_Utf16ToUtf8(buffer), "Error 0");
    // A null buffer is refused with E_FAIL.
    EXPECT_EQ(BNDEBUG_GetErrorText(ERROR_FILE_NOT_FOUND, nullptr, 8, false), E_FAIL);
}
} // namespace
