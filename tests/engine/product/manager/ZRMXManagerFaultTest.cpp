// The manager on the default simulated machine (the driver's endpoints, the
// microphone, speakers and a camera) under faults: slow and failing meter
// reads, the microphone unplugged and plugged in again while mixing, and the
// level loop, notification threads and host threads all at once.

#include "ZRMXManager.h"

#include "ZRMXConstants.h"
#include "ZRMXInputInterface.h"
#include "ZRMXManagerJournal.h"
#include "ZRMXMicrophoneHelper.h"
#include "ZRMXMixerBase.h"
#include "ZRMXMixerNodeBase.h"
#include "ZRMXOutputBase.h"
#include "ZRMXOutputInterface.h"
#include "ZRMXUSBAudioHelper.h"

#include "SimDevices.h"
#include "SimHeadset.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "WinUser.h"

#include "../../device/support/UsbAudioDriverTestSupport.h"
#include "../../framework/support/TempFolder.h"
#include "../../runtime/support/ZonLogCapture.h"
#include "support/ZRMXManagerTestAccess.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using namespace mixora;
using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;
using Access = ZRMXManagerTestAccess;

// The driver call that fetches the meters of one DSP client.
constexpr const char* kMeterFetch = "TUSBAUDIO_GetDspProperty:301";
// A level pass reads the output meters of both mixers, two channels each,
// with one fetch per channel; node levels come from the fetched block.
constexpr uint32_t kFetchesPerPass = 4;
// The microphone's USB audio function on the default machine.
constexpr const char* kMicrophoneFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";
// A meter level (1/100 dB) and the ratio the level loop stores for it.
constexpr int16_t kMeterLevel = -3000;
constexpr double kMeterRatio = 0.5;

// Polls `done` until it holds or a generous time has passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class LogLines : public ZonLogCapture
{
public:
    size_t With(const std::string& part)
    {
        size_t found = 0;
        for (const std::string& line : Texts())
            found += line.find(part) != std::string::npos ? 1 : 0;
        return found;
    }
};

// The default machine with a freshly initialised manager, the full settings
// file and the microphone plugged in.
class ManagerFaultTest : public test::UsbAudioDriverFixture
{
protected:
    void SetUp() override
    {
        test::UsbAudioDriverFixture::SetUp();
        ASSERT_FALSE(mFolder.Path().empty());
        sim::SetRoamingAppDataFolder(mFolder.Path());
        const std::string settingsFolder = mFolder.Path() + "/Tervane/Mixora";
        ASSERT_EQ(0, ::mkdir((mFolder.Path() + "/Tervane").c_str(), 0700));
        ASSERT_EQ(0, ::mkdir(settingsFolder.c_str(), 0700));
        std::ifstream in(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json", std::ios::binary);
        ASSERT_TRUE(in.good());
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::ofstream(settingsFolder + "/Settings.json", std::ios::binary) << bytes.str();

        sim::LoadDefaultScenario();
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        mDevice = driver().Add(110);
        Update();
        GetMicrophoneHelperForDevice();
        manager()->StopMixing();
        ASSERT_TRUE(manager()->Init("").Succeeded());
        MixoraPumpMessages();
        Access::RefreshMicrophoneCache();
        ZRMXManagerJournal_Clear();
    }
    void TearDown() override
    {
        driver().MXDRV_ClearFaults();
        manager()->StopMixing();
        manager()->dispatcher = nullptr;
        manager()->Init(""); // new, empty mixers release the units
        ZRMXManagerJournal_Clear();
        driver().MXDRV_Reset();
        Update();
        GetMicrophoneHelperForDevice();
        sim::ResetMachine();
        MixoraPumpMessages();
        Access::RefreshMicrophoneCache();
        sim::SetRoamingAppDataFolder("");
        test::UsbAudioDriverFixture::TearDown();
    }
    static void Update() { ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false); }
    static ZRMXManager* manager() { return ZRMXManager::GetZRMXManager(); }
    static uint32_t Fetches() { return driver().MXDRV_GetCallCount(kMeterFetch); }

    static ZRMXInputSelector Microphone()
    {
        const auto microphones = manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
        return microphones.empty() ? ZRMXInputSelector() : microphones.front();
    }
    static ZRMXOutputSelector StreamOutput()
    {
        const auto streams = manager()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeStream, std::string());
        return streams.empty() ? ZRMXOutputSelector() : streams.front();
    }
    // What the program's configuration pass does: the microphone and the
    // "Music" channel on both mixers, the microphone's headphones for the
    // local mix and the driver's stream endpoint for the stream mix.
    static int Configure()
    {
        return manager()
            ->ConfigureMixer(ZRMXManager::MixerLayout,
                             []
                             {
                                 const ZRMXInputSelector microphone = Microphone();
                                 ZRMXInputSelector music;
                                 for (const auto& channel :
                                      manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel))
                                     if (channel.GetName().find("Music") != std::string::npos)
                                         music = channel;
                                 for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
                                 {
                                     manager()->AddInputToMixer(type, microphone);
                                     manager()->AddInputToMixer(type, music);
                                 }
                                 manager()->SetOutputOnMixer(ZRMXMixerTypeLocal, manager()->GetMainMicrophoneOutput());
                                 manager()->SetOutputOnMixer(ZRMXMixerTypeStream, StreamOutput());
                             })
            .GetResultCode();
    }
    // Every meter of the device reports `level`.
    void SetMeters(int16_t level)
    {
        for (int type : {0, 1, 2, 4, 5, 6})
            for (uint32_t index = 0; index < 16; ++index)
                driver().MXDRV_SetMeterOverride(mDevice, type, index, level);
    }
    // The levels that the loop stored last: the microphone's node and the
    // output of the mixer.
    static double NodeLevel(ZRMXMixerType type)
    {
        std::shared_ptr<ZRMXMixerNodeBase> node;
        if (manager()->GetMixerNode(type, Microphone(), &node).Failed() || !node)
            return -1.0;
        return node->GetVULevelChannel1();
    }
    static double OutputLevel(ZRMXMixerType type)
    {
        std::shared_ptr<ZRAVUnit> unit;
        if (manager()->GetOutputForMixer(type, &unit).Failed())
            return -1.0;
        auto* output = dynamic_cast<ZRMXOutputBase*>(unit.get());
        return output != nullptr ? output->GetVULevelChannel2() : -1.0;
    }
    static bool LevelsAre(double ratio)
    {
        for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
            if (NodeLevel(type) != ratio || OutputLevel(type) != ratio)
                return false;
        return true;
    }
    int OpenHandles()
    {
        MXDRV_DeviceInfo info{};
        driver().MXDRV_GetDeviceInfo(mDevice, &info);
        return static_cast<int>(info.openHandles);
    }

    TempFolder mFolder;
    uint32_t mDevice = 0;
};

// With every meter fetch taking 50 ms a pass takes about 200 ms; StopMixing
// waits for the rest of the pass in progress only, and no pass follows.
TEST_F(ManagerFaultTest, StopMixingWaitsForAtMostOnePassOfSlowMeterFetches)
{
    LogLines log;
    ASSERT_EQ(ZRAVResult::Ok, Configure());
    ASSERT_TRUE(WaitUntil([] { return Fetches() >= 2 * kFetchesPerPass; }));
    driver().MXDRV_SetCallDelay(kMeterFetch, 50);
    const uint32_t slowFrom = Fetches();
    ASSERT_TRUE(WaitUntil([&] { return Fetches() >= slowFrom + kFetchesPerPass + 1; }));

    const uint32_t before = Fetches();
    manager()->StopMixing();
    const uint32_t during = Fetches() - before;
    EXPECT_FALSE(manager()->IsMixing());
    EXPECT_FALSE(manager()->GetLevelMeteringEnabled());
    EXPECT_LE(during, kFetchesPerPass);

    ASSERT_TRUE(WaitUntil([&] { return log.With("stop level metering") == 1; }));
    EXPECT_EQ(before + during, Fetches()) << "a pass ran after StopMixing returned";
}

// Every meter read fails: each failure re-binds the mixer's DSP client, and
// the loop still pauses between passes; no client, handle or metering
// enable is left behind, and levels come back once reads succeed.
TEST_F(ManagerFaultTest, AnAlwaysFailingMeterReadKeepsThePauseAndLeaksNoClient)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure());
    SetMeters(kMeterLevel);
    ASSERT_TRUE(WaitUntil([] { return LevelsAre(kMeterRatio); }));
    const int enables = driver().MXDRV_GetMeteringEnables(mDevice);
    const int handles = OpenHandles();

    driver().MXDRV_SetFault(kMeterFetch, 0xEE000005u, 0, -1);
    const uint32_t from = Fetches();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return Fetches() >= from + 12 * kFetchesPerPass; }));
    const uint32_t made = Fetches() - from;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // At most one pass begins per 33 ms pause, plus the passes at either end.
    const double passes = std::chrono::duration<double>(elapsed).count() / 0.033 + 2.0;
    EXPECT_LE(made, static_cast<uint32_t>(kFetchesPerPass * passes)) << "passes without a pause";
    EXPECT_TRUE(LevelsAre(0.0)) << NodeLevel(ZRMXMixerTypeLocal) << " " << OutputLevel(ZRMXMixerTypeLocal) << " "
                                << NodeLevel(ZRMXMixerTypeStream) << " " << OutputLevel(ZRMXMixerTypeStream);
    EXPECT_LE(driver().MXDRV_GetMeteringEnables(mDevice), enables);
    EXPECT_LE(OpenHandles(), handles);
    EXPECT_TRUE(manager()->IsMixing());

    driver().MXDRV_ClearFaults();
    EXPECT_TRUE(WaitUntil([] { return LevelsAre(kMeterRatio); }));
    manager()->StopMixing();
    EXPECT_LE(driver().MXDRV_GetMeteringEnables(mDevice), enables);
    EXPECT_LE(OpenHandles(), handles);
}

// The microphone leaves while mixing (driver and machine: its endpoints go,
// the device observers tell the manager) and comes back; the host's next
// configuration pass mixes again and new levels reach nodes and outputs.
TEST_F(ManagerFaultTest, UnplugAndReplugWhileMixingRecover)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure());
    SetMeters(kMeterLevel);
    ASSERT_TRUE(WaitUntil([] { return LevelsAre(kMeterRatio); }));

    ASSERT_EQ(1, driver().MXDRV_UnplugDevice(mDevice));
    ASSERT_TRUE(sim::UnplugDevice(kMicrophoneFunction));
    sim::WaitForNotifications();
    MixoraPumpMessages();
    ASSERT_TRUE(WaitUntil([] { return !manager()->IsMicrophoneConnected(); }));
    // Without the driver's endpoints the loop reads nothing but goes on.
    EXPECT_TRUE(manager()->IsMixing());
    EXPECT_TRUE(manager()->GetLevelMeteringEnabled());
    bool ran = false;
    EXPECT_EQ(ZRAVResult::ErrNotInitialized,
              manager()->ConfigureMixer(ZRMXManager::MixerLayout, [&] { ran = true; }).GetResultCode());
    EXPECT_FALSE(ran);

    ASSERT_EQ(1, driver().MXDRV_PlugDevice(mDevice));
    ASSERT_TRUE(sim::PlugDevice(kMicrophoneFunction));
    sim::WaitForNotifications();
    MixoraPumpMessages();
    ASSERT_TRUE(WaitUntil([] { return manager()->IsMicrophoneConnected(); }));
    ASSERT_FALSE(Microphone().GetInputID().empty());

    EXPECT_EQ(ZRAVResult::Ok, Configure());
    EXPECT_TRUE(manager()->IsMixing());
    EXPECT_TRUE(manager()->GetLevelMeteringEnabled());
    SetMeters(-1500);
    EXPECT_TRUE(WaitUntil([] { return LevelsAre(0.75); }));
    for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
        EXPECT_EQ(2u, Access::Mixer(type)->GetInputs().size());
}

// The level loop, notification threads and host threads at once (the
// sanitizer builds look for data races here): one host thread configures,
// stops and starts; another reads levels, nodes, lists and sets gains; the
// device delegate's work runs on a third; the machine's service thread
// delivers endpoint notifications of a headset coming and going.
TEST_F(ManagerFaultTest, LevelLoopNotificationsAndHostThreadsRunTogether)
{
    std::atomic<int> dispatched{0};
    manager()->dispatcher = [&](std::function<void()> task)
    {
        ++dispatched;
        task();
    };
    ASSERT_EQ(ZRAVResult::Ok, Configure());
    SetMeters(kMeterLevel);
    driver().MXDRV_SetCallDelay(kMeterFetch, 1); // longer passes overlap more

    std::atomic<bool> done{false};
    std::thread configurer(
        [&]
        {
            for (int i = 0; i < 12; ++i)
            {
                Configure();
                manager()->StopMixing();
                manager()->StartMixing();
            }
        });
    std::thread reader(
        [&]
        {
            double sum = 0.0;
            while (!done.load())
            {
                for (const ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
                {
                    sum += NodeLevel(type) + OutputLevel(type);
                    std::shared_ptr<ZRMXMixerNodeBase> node;
                    if (manager()->GetMixerNode(type, Microphone(), &node).Succeeded())
                        node->SetDoubleProperty(kZRMXKeyMixerNodeGain, 0.5);
                }
                manager()->GetMainMicrophoneInput();
                manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
                manager()->GetLevelMeteringEnabled();
                manager()->IsMicrophoneConnected();
            }
            EXPECT_GE(sum, -1e9);
        });
    std::thread notifier(
        [&]
        {
            while (!done.load())
            {
                Access::RefreshMicrophoneCache();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    const std::string headset = sim::AddHeadsetEndpoint();
    ASSERT_FALSE(headset.empty());
    for (int i = 0; i < 6; ++i)
    {
        sim::SetEndpointState(headset, DEVICE_STATE_UNPLUGGED);
        MixoraPumpMessages();
        sim::SetEndpointState(headset, DEVICE_STATE_ACTIVE);
        MixoraPumpMessages();
    }
    configurer.join();
    done.store(true);
    reader.join();
    notifier.join();
    sim::WaitForNotifications();

    driver().MXDRV_SetCallDelay(kMeterFetch, 0);
    EXPECT_EQ(ZRAVResult::Ok, Configure());
    EXPECT_TRUE(manager()->IsMixing());
    SetMeters(kMeterLevel);
    EXPECT_TRUE(WaitUntil([] { return LevelsAre(kMeterRatio); }));
    EXPECT_GT(dispatched.load(), 0);
}

} // namespace
