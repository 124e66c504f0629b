// Which of the manager's device observers a host observer is attached to:
// the host passes the kind it listens for, and kind 4 matches none of them.

#include "ZRMXManager.h"
#include "ZRMXUSBAudioHelper.h"

#include "SimDevices.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "WinUser.h"

#include "../../device/support/UsbAudioDriverTestSupport.h"
#include "../../framework/support/TempFolder.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using namespace mixora;

// The built-in machine's microphone function and its other render device.
constexpr const char* kMicrophoneFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";
constexpr const char* kSpeakersId = "{0.0.0.00000000}.{6d780001-0000-4000-8000-000000000001}";

// A host observer: the values it heard.
class HostObserver : public KVObserver
{
public:
    using KVObserver::UpdateObserver;
    void UpdateObserver(const std::string&, ZRAVPropertyKVPair pair, KVCProperty*) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.push_back(pair.GetInt());
    }
    std::vector<int64_t> Values()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mValues;
    }

private:
    std::mutex mMutex;
    std::vector<int64_t> mValues;
};

// The built-in machine with its microphone, a started engine whose
// dispatcher queues the host's work, and the settings in a scratch folder.
class ManagerAttachTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::MachineDriver().Loaded());
        ASSERT_FALSE(mFolder.Path().empty());
        sim::LoadDefaultScenario();
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        sim::SetRoamingAppDataFolder(mFolder.Path());
        test::MachineDriver().MXDRV_Reset();
        test::MachineDriver().Add(110);
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        ASSERT_TRUE(Engine()->Init("").Succeeded());
        Engine()->dispatcher = [this](std::function<void()> task)
        {
            std::lock_guard<std::mutex> hold(mTasksLock);
            mTasks.push_back(std::move(task));
        };
        Pump();
    }
    void TearDown() override
    {
        Engine()->DetachDeviceChangeObserver(&mKind3);
        Engine()->DetachDeviceChangeObserver(&mKind4);
        Engine()->StopMixing();
        Engine()->Init(""); // new, empty mixers and observers
        Engine()->dispatcher = nullptr;
        Pump();
        mTasks.clear();
        test::MachineDriver().MXDRV_Reset();
        ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false);
        sim::SetRoamingAppDataFolder("");
        sim::ResetMachine();
    }
    static ZRMXManager* Engine() { return ZRMXManager::GetZRMXManager(); }

    // This thread's window messages (the device-change window of Init),
    // then the work handed to the host.
    void Pump()
    {
        sim::WaitForNotifications();
        MixoraPumpMessages();
        for (;;)
        {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> hold(mTasksLock);
                if (mTasks.empty())
                    return;
                task = std::move(mTasks.front());
                mTasks.pop_front();
            }
            task();
        }
    }

    TempFolder mFolder;
    std::mutex mTasksLock;
    std::deque<std::function<void()>> mTasks;
    HostObserver mKind3;
    HostObserver mKind4;
};

TEST_F(ManagerAttachTest, KindFourAttachesToNoObserverWhileKindThreeHearsTheDevices)
{
    Engine()->AttachDeviceChangeObserver(&mKind3, ZRMXDeviceNotificationOtherDevice);
    Engine()->AttachDeviceChangeObserver(&mKind4, ZRMXDeviceNotificationHost);

    // The microphone's function leaves and comes back (kind 1), another
    // render device is unplugged and plugged in again (kind 3).
    ASSERT_TRUE(sim::UnplugDevice(kMicrophoneFunction));
    Pump();
    ASSERT_TRUE(sim::PlugDevice(kMicrophoneFunction));
    Pump();
    ASSERT_TRUE(sim::SetEndpointState(kSpeakersId, DEVICE_STATE_UNPLUGGED));
    Pump();
    ASSERT_TRUE(sim::SetEndpointState(kSpeakersId, DEVICE_STATE_ACTIVE));
    Pump();

    // Registrations are shared by every device observer, so the kind-3
    // observer hears the microphone too.
    const std::vector<int64_t> heard = mKind3.Values();
    EXPECT_NE(heard.end(), std::find(heard.begin(), heard.end(), 1));
    EXPECT_NE(heard.end(), std::find(heard.begin(), heard.end(), 3));
    EXPECT_TRUE(mKind4.Values().empty());

    // Detached, it hears nothing more.
    Engine()->DetachDeviceChangeObserver(&mKind3);
    ASSERT_TRUE(sim::SetEndpointState(kSpeakersId, DEVICE_STATE_UNPLUGGED));
    Pump();
    EXPECT_EQ(heard.size(), mKind3.Values().size());
    EXPECT_TRUE(mKind4.Values().empty());
}

} // namespace
