// The manager on the default simulated machine under faults: slow and
// failing meter reads, the microphone unplugged and plugged in again while
// mixing, and the level loop, notification threads and host threads all at
// once.

#include "SimDevices.h"
#include "SimHeadset.h"

#include "support/ManagerMachineFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using namespace mixora;
using namespace mixora::test;
using Access = ZRMXManagerTestAccess;
using ManagerFaultTest = ManagerMachineFixture;

// With every meter fetch taking 50 ms a pass takes about 200 ms; StopMixing
// waits for the rest of the pass in progress only, and no pass follows.
TEST_F(ManagerFaultTest, StopMixingWaitsForAtMostOnePassOfSlowMeterFetches)
{
    ManagerLogLines log;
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

// The microphone is there when the local mixer starts and gone when the
// manager then looks for it (it leaves while the mixer sends its output
// level, which the driver delays): -13 after the local mixer was started,
// and mixing stays off. Without any microphone the local mixer itself
// refuses first (-5, see the manager's edge tests).
TEST_F(ManagerFaultTest, TheMicrophoneLeavingAsMixingStartsGivesNotFoundAndMixingStaysOff)
{
    // A connected microphone that the manager has not cached yet.
    ASSERT_EQ(1, driver().MXDRV_UnplugDevice(mDevice));
    Update();
    Access::RefreshMicrophoneCache();
    ASSERT_EQ(1, driver().MXDRV_PlugDevice(mDevice));
    Update();
    ZRMX_Settings::ZRMXInputSelector music;
    for (const auto& channel : manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel))
        if (channel.GetName().find("Music") != std::string::npos)
            music = channel;
    ASSERT_TRUE(manager()->AddInput(music).Succeeded());
    ASSERT_EQ(ZRAVResult::Ok,
              manager()->SetOutputOnMixer(ZRMXMixerTypeLocal, manager()->GetMainMicrophoneOutput()).GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, manager()->SetOutputOnMixer(ZRMXMixerTypeStream, StreamOutput()).GetResultCode());

    const char* const meteringSwitch = "TUSBAUDIO_SetDspProperty:300";
    const char* const outputLevel = "TUSBAUDIO_SetDspProperty:201";
    const uint32_t switches = driver().MXDRV_GetCallCount(meteringSwitch);
    const uint32_t levels = driver().MXDRV_GetCallCount(outputLevel);
    driver().MXDRV_SetCallDelay(outputLevel, 1000);
    std::atomic<bool> leftInTime{false};
    std::thread unplugger(
        [&]
        {
            // The local mixer's new client switches metering on, then sends
            // the output level: the microphone leaves during that call.
            if (!WaitUntil([&] { return driver().MXDRV_GetCallCount(meteringSwitch) > switches; }))
                return;
            driver().MXDRV_UnplugDevice(mDevice);
            Update();
            leftInTime.store(driver().MXDRV_GetCallCount(outputLevel) == levels);
        });
    ManagerLogLines log;
    const int started = manager()->StartMixing().GetResultCode();
    unplugger.join();
    driver().MXDRV_SetCallDelay(outputLevel, 0);
    if (!leftInTime.load())
        GTEST_SKIP() << "the microphone did not leave within the delayed call";

    EXPECT_EQ(ZRAVResult::ErrNotFound, started);
    EXPECT_TRUE(Access::Mixer(ZRMXMixerTypeLocal)->IsAudioUnitRunning());
    EXPECT_FALSE(Access::Mixer(ZRMXMixerTypeStream)->IsAudioUnitRunning());
    EXPECT_EQ(1u, log.With("No Tervane microphone found"));
    EXPECT_FALSE(manager()->IsMixing());
    EXPECT_FALSE(manager()->GetLevelMeteringEnabled());
}

// The level loop, notification threads and host threads at once (the
// sanitizer builds look for data races here): one host thread configures,
// stops and starts; another reads levels, nodes, lists and sets gains; the
// device delegate's work runs on a third; the machine's service thread
// delivers endpoint notifications of a headset coming and going, and the
// host's own thread suspends and resumes the machine.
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
            for (int i = 0; i < 30; ++i)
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
        // Suspend and resume: the power work runs here, on the host's thread.
        sim::Suspend();
        MixoraPumpMessages();
        sim::Resume();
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
