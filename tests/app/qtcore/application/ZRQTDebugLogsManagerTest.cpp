/*
 * Checks log-name validation and the rotation of numbered log files, named <name><digit>.log with
 * digits 0 to 9, in the logs folder below a temporary roaming folder. The fixture writes each file
 * with the text "log <digit>", so after a rotation a file's content shows the digit it came from.
 * Rotation moves each present file one digit up, drops the one at 9 and leaves 0 free. A file held
 * by another running process stays where it is and is logged as a failure.
 */
#include "ZRQTDebugLogsManager.h"

#include "SimSystem.h"
#include "ZRQTApplicationInformation.h"
#include "ZonFileIo.h"
#include "support/AppLogCapture.h"
#include "support/PeerProcess.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sys/stat.h>

using mixora::test::PeerProcess;
using mixora::test::TempFolder;

namespace
{

class LogRotation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::sim::SetRoamingAppDataFolder(temp.Path());
        logs = ZonFileIo_ToSystemPath(ZRQTApplicationInformation::logsDirectory());
        // If the folder is empty, File would build paths like /Mixora0.log at the filesystem root,
        // so SetUp stops here instead.
        ASSERT_FALSE(logs.empty());
    }
    void TearDown() override { mixora::sim::SetRoamingAppDataFolder(""); }

    std::string File(const std::string& name, int digit) const
    {
        // For name Mixora and digit 3, this gives <logs>/Mixora3.log.
        return logs + "/" + name + std::to_string(digit) + ".log";
    }
    void Write(const std::string& name, int digit) const
    {
        std::ofstream(File(name, digit)) << "log " << digit;
    }
    // The content of each file present, by its digit.
    std::map<int, std::string> Present(const std::string& name) const
    {
        std::map<int, std::string> present;
        // Only digits 0 to 9 are read; a missing file adds no entry, so the map lists exactly the
        // files present.
        for (int digit = 0; digit <= 9; ++digit)
        {
            std::ifstream in(File(name, digit));
            if (in)
                present[digit].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return present;
    }

    TempFolder temp;
    std::string logs;
};

} // namespace

TEST(ZRQTDebugLogsManagerNames, ValidLogNames)
{
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        {"Mixora", true},   {"Mixora-2", true},  {"a.b.c", true},   {"", false},       {"Mix..ora", false},
        {"Mix ora", false}, {"Mix_ora", false},  {"a/b", false},    {"a\\b", false},   {"C:x", false},
        {".", true},        {"..", false},       {"x.", true},      {"\xC3\xA4", false},
    };
    // From these cases: dots and hyphens are allowed, as are a single dot and a trailing dot. The
    // empty name, two dots in a row, blanks, underscores, slashes and colons all fail.
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, ZRQTDebugLogsManager::isValidLogName(c.name)) << c.name;
}

TEST_F(LogRotation, PresentFilesMoveUpAndTheOldestGoes)
{
    for (int digit : {0, 1, 9})
        Write("Mixora", digit);
    // 0 moves to 1 and 1 moves to 2. 9 has nowhere to go and is deleted, and with 2 to 8 absent
    // nothing else moves.
    ZRQTDebugLogsManager::RotateLogs("Mixora");
    EXPECT_EQ((std::map<int, std::string>{{1, "log 0"}, {2, "log 1"}}), Present("Mixora"));
}

TEST_F(LogRotation, WithAllTenFilesTheCurrentOneIsFree)
{
    for (int digit = 0; digit <= 9; ++digit)
        Write("Mixora", digit);
    // With all ten present, after the shift 1 to 9 hold the old 0 to 8, the old 9 is gone and 0 is
    // empty.
    ZRQTDebugLogsManager::RotateLogs("Mixora");
    std::map<int, std::string> expected;
    for (int digit = 1; digit <= 9; ++digit)
        expected[digit] = "log " + std::to_string(digit - 1);
    EXPECT_EQ(expected, Present("Mixora"));
}

TEST_F(LogRotation, InvalidNamesTouchNothing)
{
    for (const char* name : {"Mix..ora", "Mix ora", "Mix_ora"})
    {
        Write(name, 0);
        Write(name, 9);
        // An invalid name leaves both of its files, at 0 and 9, untouched.
        ZRQTDebugLogsManager::RotateLogs(name);
        EXPECT_EQ((std::map<int, std::string>{{0, "log 0"}, {9, "log 9"}}), Present(name)) << name;
    }
    Write("Mixora", 0);
    // The empty name is rejected as well, so another name's file stays at 0.
    ZRQTDebugLogsManager::RotateLogs("");
    EXPECT_EQ((std::map<int, std::string>{{0, "log 0"}}), Present("Mixora"));
}

TEST_F(LogRotation, TheLogOfARunningInstanceStays)
{
    Write("Mixora", 1);
    // Another instance writes its current log.
    PeerProcess running(MIXORA_TEST_PEER, {"log", File("Mixora", 0)});
    // The ready line means the peer already holds log 0 and has written to it before rotation
    // runs.
    ASSERT_EQ("ready", running.ReadLine());

    mixora::test::AppLogCapture capture;
    ZRQTDebugLogsManager::RotateLogs("Mixora");
    const auto present = Present("Mixora");
    // Moving 0 fails while the peer holds it, so 0 keeps the peer's text. Meanwhile 1 still moves
    // to 2, and exactly one failure line is logged.
    ASSERT_EQ(1u, present.count(0));
    EXPECT_NE(std::string::npos, present.at(0).find("running")) << present.at(0);
    EXPECT_EQ("log 1", present.at(2));
    EXPECT_EQ(0u, present.count(1));
    EXPECT_EQ(1u, capture.LinesWith("Failed to rename the old logs file").size());

    // Once it has ended, the next start rotates its log.
    running.Wait();
    // With the peer gone, 0 moves to 1, and the older log, already at 2, moves on to 3.
    ZRQTDebugLogsManager::RotateLogs("Mixora");
    const auto later = Present("Mixora");
    EXPECT_EQ(0u, later.count(0));
    EXPECT_EQ(1u, later.count(1));
    EXPECT_EQ("log 1", later.at(3));
}
