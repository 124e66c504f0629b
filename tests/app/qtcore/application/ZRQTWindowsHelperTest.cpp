/*
 * Tests the Windows helper queries against a simulated desktop. mixora::sim sets the build number,
 * the monitors, the foreground window and faults on named system calls. The fault calls pass a
 * count of 1, and the build test's final passing call shows that such a fault affects a single
 * call. The DesktopQueries fixture resets the simulated desktop before and after each test and
 * clears faults afterwards. The process test copies the real peer program into a temporary folder
 * under unique names and starts it as child processes.
 */
#include "ZRQTWindowsHelper.h"

#include "SimDesktop.h"
#include "SimFaults.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using mixora::test::PeerProcess;
using mixora::test::TempFolder;

namespace
{

class DesktopQueries : public ::testing::Test
{
protected:
    void SetUp() override { mixora::sim::ResetDesktop(); }
    void TearDown() override
    {
        mixora::sim::ResetDesktop();
        mixora::sim::ClearAllFaults();
    }
};

// A name of the peer program that no other test run uses.
std::string UniqueName(const std::string& stem)
{
    // The process id suffix keeps concurrent test runs from finding each other's peer copies.
    return stem + "-" + std::to_string(::getpid());
}

} // namespace

TEST_F(DesktopQueries, WindowsBuild)
{
    const struct
    {
        unsigned long build;
        bool atLeast;
    } cases[] = {{18362, true}, {18361, false}, {19045, true}, {22631, true}, {0, false}};
    for (const auto& c : cases)
    {
        mixora::sim::SetWindowsBuildNumber(c.build);
        EXPECT_EQ(c.atLeast, ZRQTWindowsHelper::isWindowsBuildAtLeast18362()) << c.build;
    }
    mixora::sim::SetWindowsBuildNumber(19045);
    // With the version query failing, the answer is false even though the simulated build is
    // 19045.
    mixora::sim::SetFault("RtlGetVersion", 0xC0000001u, 1);
    EXPECT_FALSE(ZRQTWindowsHelper::isWindowsBuildAtLeast18362());
    mixora::sim::SetFault("GetProcAddress", 127, 1);
    EXPECT_FALSE(ZRQTWindowsHelper::isWindowsBuildAtLeast18362());
    // Both faults have been used up, so the third call sees build 19045 again.
    EXPECT_TRUE(ZRQTWindowsHelper::isWindowsBuildAtLeast18362());
}

TEST_F(DesktopQueries, FullScreenForegroundWindow)
{
    using mixora::sim::Rect;
    // Each work area is its monitor area less a 40-pixel strip at the bottom (1080 against 1040,
    // 1440 against 1400). A window matching the work area is therefore maximised, not full screen.
    const Rect areas[] = {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}};
    const Rect work[] = {{0, 0, 1920, 1040}, {1920, 0, 4480, 1400}};
    mixora::sim::SetMonitors(areas, work, 2);

    EXPECT_FALSE(ZRQTWindowsHelper::isForegroundWindowFullscreen()); // the default window

    const struct
    {
        Rect window;
        bool fullScreen;
    } cases[] = {
        {{0, 0, 1920, 1080}, true},       // borderless, the whole first monitor
        {{0, 0, 1920, 1040}, false},      // maximised: the task bar stays visible
        {{1920, 0, 4480, 1440}, true},    // the whole second monitor
        {{-8, -8, 1928, 1088}, false},    // larger than the monitor
        {{5000, 0, 6000, 800}, false},    // on no monitor
    };
    for (const auto& c : cases)
    {
        mixora::sim::SetForegroundApplicationWindow(c.window);
        // The window's left edge is streamed so a failure shows which case broke.
        EXPECT_EQ(c.fullScreen, ZRQTWindowsHelper::isForegroundWindowFullscreen()) << c.window.left;
    }

    mixora::sim::SetForegroundApplicationWindow({0, 0, 1920, 1080});
    // An exact full-monitor window is reported as not full screen while the monitor lookup fails.
    mixora::sim::SetFault("GetMonitorInfoW", 6, 1);
    EXPECT_FALSE(ZRQTWindowsHelper::isForegroundWindowFullscreen());
    // The desktop and the shell cover the monitor but are no full-screen window.
    mixora::sim::SetForegroundDesktopWindow();
    EXPECT_FALSE(ZRQTWindowsHelper::isForegroundWindowFullscreen());
    mixora::sim::SetForegroundShellWindow();
    EXPECT_FALSE(ZRQTWindowsHelper::isForegroundWindowFullscreen());
    mixora::sim::SetNoForegroundWindow();
    EXPECT_FALSE(ZRQTWindowsHelper::isForegroundWindowFullscreen());
}

// A running copy is found only by its exact name. The querying process does not count itself, and
// a copy whose name differs only in letter case is not matched.
TEST(ZRQTWindowsHelperProcesses, FindsASecondRunningCopyButNotItselfOrACaseVariant)
{
    TempFolder temp;
    const std::string name = UniqueName("mixora-peer");
    const std::string program = temp / name;
    const std::string upper = temp / UniqueName("Mixora-Peer");
    ASSERT_TRUE(mixora::test::CopyExecutable(MIXORA_TEST_PEER, program));
    ASSERT_TRUE(mixora::test::CopyExecutable(MIXORA_TEST_PEER, upper));

    // No peer runs yet, so nothing by that name exists.
    EXPECT_FALSE(ZRQTWindowsHelper::findOtherProcess(name));
    {
        // Only itself runs under that name.
        PeerProcess alone(program, {"find", name});
        EXPECT_EQ("none", alone.ReadLine());
        EXPECT_EQ(0, alone.Wait());
    }

    PeerProcess running(program, {"wait"});
    ASSERT_EQ("ready", running.ReadLine());
    EXPECT_TRUE(ZRQTWindowsHelper::findOtherProcess(name));
    // Dropping the last character finds nothing, so a name that is only a prefix of a running name
    // does not match.
    EXPECT_FALSE(ZRQTWindowsHelper::findOtherProcess(name.substr(0, name.size() - 1)));
    {
        PeerProcess second(program, {"find", name});
        EXPECT_EQ("found", second.ReadLine());
    }
    {
        // "Mixora-Peer-<pid>" runs the same program, under another letter case.
        PeerProcess variant(upper, {"find", UniqueName("Mixora-Peer")});
        // Although the lowercase copy is running, the uppercase copy reports none, so the lookup
        // does not match across letter case.
        EXPECT_EQ("none", variant.ReadLine());
    }

    // A replaced executable keeps its name.
    ASSERT_EQ(0, ::unlink(program.c_str()));
    EXPECT_TRUE(ZRQTWindowsHelper::findOtherProcess(name));
    running.Wait();
    EXPECT_FALSE(ZRQTWindowsHelper::findOtherProcess(name));

    // When process enumeration fails, the answer is false.
    mixora::sim::SetFault("K32EnumProcesses", 5, 1);
    EXPECT_FALSE(ZRQTWindowsHelper::findOtherProcess("anything"));
    // This test has no fixture, so it clears its own fault.
    mixora::sim::ClearAllFaults();
}
