// Plugging the simulated microphone out and in reaches the Windows observer
// subjects and, through them, the manager's device-change handler.

#include "ZRAVDeviceObserverSubjectWindowsDeviceManager.h"
#include "ZRAVManager.h"
#include "ZRAVManagerPlatformWindows.h"
#include "support/DiscoveryTestSupport.h"

#include "MixoraUsbIds.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "WinCom.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using discovery_test::CountingObserver;
using discovery_test::LogLines;

size_t CountMicrophoneSources(const std::vector<ZRAVSourceDescription>& sources)
{
    char ids[32];
    std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", mixora::kMakerUsbVendorId, mixora::kProductIdModel1);
    size_t count = 0;
    for (const ZRAVSourceDescription& source : sources)
        count += source.extraText.find(ids) != std::string::npos ? 1 : 0;
    return count;
}

// Polls the manager's source list (pumping this thread's window messages)
// until the microphone's sources number `expected`; bounded.
bool WaitForMicrophoneSources(size_t expected)
{
    for (int round = 0; round < 400; ++round)
    {
        MixoraPumpMessages();
        mixora::sim::WaitForNotifications();
        if (CountMicrophoneSources(ZRAVManager::GetZRAVManager()->GetAvailableSources(0, 0, false)) == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

class DeviceChangeEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", "/nonexistent-mixora-test", 1);
        ZRAVManagerPlatformWindows::Install();
        mixora::sim::ResetMachine();
        mixora::sim::LoadDefaultScenario();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        discovery_test::ClearCapabilities();
        MixoraPumpMessages();
        ASSERT_EQ(manager->Init().GetResultCode(), ZRAVResult::OkNoDataChanged);
        // Subjects share one table: a registration through any subject
        // hears the public change of all.
        ASSERT_EQ(listener.AddDeviceObserver(&settled.delegate, false).GetResultCode(), ZRAVResult::Ok);
    }
    void TearDown() override
    {
        listener.RemoveDeviceObserver(&settled.delegate, false);
        manager->Deinit();
        MixoraPumpMessages();
        mixora::sim::ResetMachine();
        CoUninitialize();
    }

    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    ZRAVDeviceObserverSubjectWindowsDeviceManager listener;
    CountingObserver settled;
};

TEST_F(DeviceChangeEndToEnd, MicrophoneOutAndInReachesTheHandler)
{
    char composite[64];
    std::snprintf(composite, sizeof composite, "USB\\VID_%04X&PID_%04X\\MX0000001", mixora::kMakerUsbVendorId,
                  mixora::kProductIdModel1);
    // The microphone's three capture endpoints, and the default camera
    // microphone twice.
    const std::vector<ZRAVSourceDescription> before = manager->GetAvailableSources(0, 0, true);
    ASSERT_EQ(CountMicrophoneSources(before), 3u);
    LogLines log;

    ASSERT_TRUE(mixora::sim::UnplugDevice(composite));
    ASSERT_TRUE(WaitForMicrophoneSources(0));
    ASSERT_TRUE(settled.WaitFor(1));
    mixora::sim::WaitForNotifications();
    MixoraPumpMessages();
    const int afterUnplug = settled.Count();
    EXPECT_GE(afterUnplug, 1);
    EXPECT_FALSE(log.With("#### Device Observer: Update source list").empty());
    EXPECT_FALSE(log.With("removed <").empty());
    // The device-manager subject saw the removal on this thread; the
    // microphone is no capture device of the framework's families.
    EXPECT_FALSE(log.With("#### Device Observer: DBT_DEVICEREMOVECOMPLETE (0x00008004) -> don't notify").empty());

    log.Clear();
    ASSERT_TRUE(mixora::sim::PlugDevice(composite));
    ASSERT_TRUE(WaitForMicrophoneSources(3));
    ASSERT_TRUE(settled.WaitFor(afterUnplug + 1));
    EXPECT_FALSE(log.With("added <").empty());
    EXPECT_FALSE(log.With("#### Device Observer: DBT_DEVICEARRIVAL (0x00008000) -> don't notify").empty());
}

TEST_F(DeviceChangeEndToEnd, ChangesThatListNothingNewAreNotPassedOn)
{
    manager->GetAvailableSources(0, 0, true);
    // A render endpoint's state changes the capture list not at all.
    const std::vector<std::string> renders = mixora::sim::EndpointIds(eRender);
    ASSERT_FALSE(renders.empty());
    LogLines log;
    ASSERT_TRUE(mixora::sim::SetEndpointState(renders.back(), DEVICE_STATE_DISABLED));
    mixora::sim::WaitForNotifications();
    EXPECT_FALSE(log.With("ZRAVManagerDeviceChangeHandler::HandleDeviceChange").empty());
    EXPECT_EQ(settled.Count(), 0);
}
} // namespace
