// The engine manager driven the way the program drives it: from outside the
// engine library, on the built-in simulated machine (one microphone with its
// driver, one more render and one more capture device), with the settings in
// a temporary configuration folder. The program's side pumps its window
// messages and runs the work the engine hands to its dispatcher.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include "SimDevices.h"
#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "UsbAudioDriverControl.h"
#include "WinUser.h"
#include "ZRAVUnit.h"
#include "ZRMXConstants.h"
#include "ZRMXFirmwareUpdateInterface.h"
#include "ZRMXManager.h"
#include "ZRMXMixerNodeBase.h"
#include "ZRMXOutputBase.h"

#include "../engine/device/support/FirmwareTestSupport.h"

using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXMixerConfiguration;

extern "C" int MixoraApi1_DebugLogCommand(const char* command);

namespace
{

using Clock = std::chrono::steady_clock;

// The driver stand-in's control entries, reached in the instance the engine
// loaded (same path, so the same library).
struct DriverControl
{
    DriverControl()
    {
        void* library = ::dlopen(mixora::sim::UsbAudioDriverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
#define MXDRV_RESOLVE(name, ret, params) name = reinterpret_cast<name##_t>(::dlsym(library, #name));
        MXDRV_CONTROL_ENTRIES(MXDRV_RESOLVE)
#undef MXDRV_RESOLVE
    }
#define MXDRV_DECLARE(name, ret, params) name##_t name = nullptr;
    MXDRV_CONTROL_ENTRIES(MXDRV_DECLARE)
#undef MXDRV_DECLARE
};

DriverControl& Driver()
{
    static DriverControl* control = new DriverControl();
    return *control;
}

// The built-in machine's microphone is the first device on the bus; its USB
// audio function carries the driver's device interfaces.
constexpr uint32_t kMicrophone = 1;
constexpr const char* kMicrophoneFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";

// Every meter of the microphone's mixer reports `level` (1/100 dB).
void OverrideAllMeters(int16_t level)
{
    for (int type : {0, 1, 2, 4, 5, 6})
        for (uint32_t index = 0; index < 32; ++index)
            Driver().MXDRV_SetMeterOverride(kMicrophone, type, index, level);
}

// Waits (generously) for `condition`; its last answer.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = Clock::now() + limit;
    while (!condition())
    {
        if (Clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The program's side: a temporary configuration folder, the engine started
// with a dispatcher that queues its work for this thread, and a pump that
// delivers this thread's window messages and then runs that work.
class ManagerBoundary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, Driver().MXDRV_GetDeviceInfo) << mixora::sim::UsbAudioDriverPath();
        char pattern[] = "/tmp/mixora-manager-boundary-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        mBase = pattern;
        ::setenv("XDG_CONFIG_HOME", mBase.c_str(), 1);
        std::filesystem::create_directory(mBase + "/tmp");
        mixora::sim::SetTempFolder(mBase + "/tmp");
        ASSERT_TRUE(StartEngine());
    }
    void TearDown() override
    {
        Engine()->StopMixing();
        Engine()->Deinit();
        Engine()->dispatcher = nullptr;
        if (HasFailure())
            PrintLogTail();
        // Start-up pointed the engine's log at this case's file, without tags
        // and with thread ids: back to the engine's defaults.
        for (const char* command : {"nothreadid", "addtag", "null", "oslog"})
            MixoraApi1_DebugLogCommand(command);
        Driver().MXDRV_ClearMeterOverrides(kMicrophone);
        Driver().MXDRV_SetDfuBehaviour(nullptr);
        mixora::sim::SetTempFolder("");
        ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(mBase, ignored);
    }

    static ZRMXManager* Engine() { return ZRMXManager::GetZRMXManager(); }

    // The end of the engine's log, to tell why a case failed.
    void PrintLogTail() const
    {
        std::ifstream in(mBase + "/engine.log");
        std::deque<std::string> lines;
        for (std::string line; std::getline(in, line);)
        {
            lines.push_back(line);
            if (lines.size() > 40)
                lines.pop_front();
        }
        for (const std::string& line : lines)
            std::printf("engine log: %s\n", line.c_str());
    }

    bool StartEngine()
    {
        const bool started = Engine()->Init(mBase + "/engine.log").Succeeded();
        Engine()->dispatcher = [this](std::function<void()> task)
        {
            std::lock_guard<std::mutex> hold(mTasksLock);
            mTasks.push_back(std::move(task));
        };
        Pump();
        return started && MicrophoneOpen();
    }

    // Shutdown closes the microphone, and a later start-up in the same
    // process does not open it again: the engine does when the microphone
    // comes back, as when the user plugs it in again.
    bool MicrophoneOpen()
    {
        MXDRV_DeviceInfo info{};
        if (Driver().MXDRV_GetDeviceInfo(kMicrophone, &info) != 1 || info.present == 0)
            return false;
        if (info.openHandles > 0)
            return true;
        mixora::sim::UnplugDevice(kMicrophoneFunction);
        mixora::sim::PlugDevice(kMicrophoneFunction);
        return WaitFor(
            [this]
            {
                Pump();
                MXDRV_DeviceInfo now{};
                return Driver().MXDRV_GetDeviceInfo(kMicrophone, &now) == 1 && now.openHandles > 0;
            });
    }

    void Pump()
    {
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

    std::string SettingsFile() const { return mBase + "/Tervane/Mixora/" + kZRMXSettingsFileName; }

    // What the program does in its configuration pass: the buffer size, both
    // outputs, the stored inputs (the microphone) and the driver's channels,
    // on both mixers.
    void ApplyLayout()
    {
        ZRMXMixerConfiguration configuration;
        ASSERT_EQ(ZRAVResult::Ok, Engine()->GetMixerConfigurationSettings(configuration).GetResultCode());
        Engine()->SetAudioBufferFrameCountOnAllMixers(configuration.GetAudioBufferFrameCount());
        EXPECT_TRUE(Engine()->SetOutputOnMixer(ZRMXMixerTypeLocal, configuration.GetMixerOutputLocal()).Succeeded());
        EXPECT_TRUE(
            Engine()->SetOutputOnMixer(ZRMXMixerTypeStream, configuration.GetMixerOutputStream()).Succeeded());
        const auto channels = Engine()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeVirtualChannel);
        for (ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
        {
            std::vector<ZRMXInputSelector> inputs = type == ZRMXMixerTypeLocal ? configuration.GetMixerInputsLocal()
                                                                               : configuration.GetMixerInputsStream();
            inputs.insert(inputs.end(), channels.begin(), channels.end());
            for (const ZRMXInputSelector& input : inputs)
                EXPECT_TRUE(Engine()->AddInputToMixer(type, input).Succeeded()) << input.GetName();
            mInputs[type == ZRMXMixerTypeLocal ? 0 : 1] = inputs;
        }
    }

    ZRAVResult Configure(int* callbackRuns = nullptr)
    {
        return Engine()->ConfigureMixer(ZRMXManager::MixerLayout,
                                        [this, callbackRuns]
                                        {
                                            if (callbackRuns != nullptr)
                                                ++*callbackRuns;
                                            ApplyLayout();
                                        });
    }

    // The nodes of the inputs the last pass put on the mixer.
    std::vector<std::shared_ptr<ZRMXMixerNodeBase>> Nodes(ZRMXMixerType type) const
    {
        std::vector<std::shared_ptr<ZRMXMixerNodeBase>> nodes;
        for (const ZRMXInputSelector& input : mInputs[type == ZRMXMixerTypeLocal ? 0 : 1])
        {
            std::shared_ptr<ZRMXMixerNodeBase> node;
            if (Engine()->GetMixerNode(type, input, &node).Succeeded() && node)
                nodes.push_back(node);
        }
        return nodes;
    }

    static ZRMXOutputBase* Output(ZRMXMixerType type, std::shared_ptr<ZRAVUnit>& keep)
    {
        if (Engine()->GetOutputForMixer(type, &keep).Failed())
            return nullptr;
        return dynamic_cast<ZRMXOutputBase*>(keep.get());
    }

    std::string mBase;
    std::mutex mTasksLock;
    std::deque<std::function<void()>> mTasks;
    std::vector<ZRMXInputSelector> mInputs[2];
};

TEST_F(ManagerBoundary, InitBuildsDefaultsAndDeinitWritesAFileThatTheNextInitReads)
{
    // No file yet: defaults from the machine's devices, validated. (The
    // no-settings-file flag only ever goes from true to false in a process,
    // so what it says here depends on the cases before.)
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    EXPECT_FALSE(Engine()->IsMixing());
    EXPECT_EQ(ZRMXMixerTypeLocal, Engine()->GetMonitorMixerType());
    ZRMXMixerConfiguration defaults;
    ASSERT_EQ(ZRAVResult::Ok, Engine()->GetMixerConfigurationSettings(defaults).GetResultCode());
    const auto local = defaults.GetMixerInputsLocal();
    ASSERT_FALSE(local.empty());
    size_t microphones = 0;
    for (const ZRMXInputSelector& input : local)
        microphones += input.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone ? 1 : 0;
    EXPECT_EQ(1u, microphones);
    EXPECT_FALSE(defaults.GetMixerOutputLocal().GetOutputId().empty());
    EXPECT_FALSE(defaults.GetMixerOutputStream().GetOutputId().empty());
    EXPECT_EQ(ZRMX_Settings::ZRMXOutputTypeStream, defaults.GetMixerOutputStream().GetType());
    ZRMX_Settings::ZRMXMicrophoneSettings microphone;
    EXPECT_EQ(ZRAVResult::Ok, Engine()->GetMicrophoneSettings(microphone).GetResultCode());
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));

    // A change of the program's, saved by shutdown only.
    ZRMX_Settings::ZRMXApplicationSettings application;
    ASSERT_EQ(ZRAVResult::Ok, Engine()->GetApplicationSettings(application).GetResultCode());
    application.SetUpdateSkipVersion("9.8.7");
    application.SetCheckForUpdates(!application.GetCheckForUpdates());
    Engine()->SetApplicationSettings(application);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
    Engine()->Deinit();
    ASSERT_TRUE(std::filesystem::is_regular_file(SettingsFile()));

    ASSERT_TRUE(StartEngine());
    EXPECT_FALSE(Engine()->GetNoSettingsFileAvailable());
    ZRMX_Settings::ZRMXApplicationSettings read;
    ASSERT_EQ(ZRAVResult::Ok, Engine()->GetApplicationSettings(read).GetResultCode());
    EXPECT_TRUE(read == application);
    EXPECT_EQ("9.8.7", read.GetUpdateSkipVersion());
    ZRMXMixerConfiguration again;
    ASSERT_EQ(ZRAVResult::Ok, Engine()->GetMixerConfigurationSettings(again).GetResultCode());
    ASSERT_EQ(local.size(), again.GetMixerInputsLocal().size());
    for (size_t n = 0; n < local.size(); ++n)
        EXPECT_EQ(local[n].GetInputID(), again.GetMixerInputsLocal()[n].GetInputID());
    EXPECT_TRUE(again.GetMixerOutputLocal() == defaults.GetMixerOutputLocal());
}

TEST_F(ManagerBoundary, ConfiguringAddsTheMicrophoneAndTheChannelsAndStartsMixing)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure().GetResultCode());
    EXPECT_TRUE(Engine()->IsMixing());
    EXPECT_TRUE(Engine()->GetLevelMeteringEnabled());

    for (ZRMXMixerType type : {ZRMXMixerTypeLocal, ZRMXMixerTypeStream})
    {
        SCOPED_TRACE(type);
        const std::vector<ZRMXInputSelector>& inputs = mInputs[type == ZRMXMixerTypeLocal ? 0 : 1];
        ASSERT_GE(inputs.size(), 9u) << "the microphone and the driver's eight channels";
        size_t microphones = 0;
        for (const ZRMXInputSelector& input : inputs)
        {
            microphones += input.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone ? 1 : 0;
            std::shared_ptr<ZRMXMixerNodeBase> node;
            ASSERT_EQ(ZRAVResult::Ok, Engine()->GetMixerNode(type, input, &node).GetResultCode()) << input.GetName();
            EXPECT_EQ(input.GetInputID(), node->GetInputSelector().GetInputID());
            EXPECT_NE(-1, node->GetSelector().GetNodeID());
        }
        EXPECT_EQ(1u, microphones);
        std::shared_ptr<ZRAVUnit> keep;
        ZRMXOutputBase* output = Output(type, keep);
        ASSERT_NE(nullptr, output);
        auto* unit = dynamic_cast<ZRMXAudioUnitInterface*>(keep.get());
        ASSERT_NE(nullptr, unit);
        EXPECT_TRUE(unit->IsAudioUnitRunning());
    }
    // The microphone is the connected one, and the driver meters for us.
    EXPECT_TRUE(Engine()->IsMicrophoneConnected());
    EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, Engine()->GetMainMicrophoneInput().GetType());
    EXPECT_GT(Driver().MXDRV_GetMeteringEnables(kMicrophone), 0);

    // A second pass while mixing keeps mixing.
    ASSERT_EQ(ZRAVResult::Ok, Configure().GetResultCode());
    EXPECT_TRUE(Engine()->IsMixing());
}

TEST_F(ManagerBoundary, NodeAndOutputLevelsRefreshOverAndOverAtAboutThirtyAPass)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure().GetResultCode());
    std::vector<std::shared_ptr<ZRMXMixerNodeBase>> nodes = Nodes(ZRMXMixerTypeLocal);
    const auto streamNodes = Nodes(ZRMXMixerTypeStream);
    nodes.insert(nodes.end(), streamNodes.begin(), streamNodes.end());
    ASSERT_FALSE(nodes.empty());
    std::shared_ptr<ZRAVUnit> keepLocal, keepStream;
    ZRMXOutputBase* outputs[2] = {Output(ZRMXMixerTypeLocal, keepLocal), Output(ZRMXMixerTypeStream, keepStream)};
    ASSERT_NE(nullptr, outputs[0]);
    ASSERT_NE(nullptr, outputs[1]);

    // Each new meter reading reaches every node and both outputs, round
    // after round: the host's meters need nothing but reads.
    const uint32_t readsBefore = Driver().MXDRV_GetCallCount("TUSBAUDIO_GetDspProperty");
    const auto start = Clock::now();
    for (int16_t level : {-3000, -1500, -4500, -600, -2400, -3000})
    {
        SCOPED_TRACE(level);
        const double ratio = (level + 6000) / 6000.0;
        OverrideAllMeters(level);
        const auto reached = [&]
        {
            for (const auto& node : nodes)
                if (std::fabs(node->GetVULevelChannel1() - ratio) > 1e-9 ||
                    std::fabs(node->GetVULevelChannel2() - ratio) > 1e-9)
                    return false;
            for (ZRMXOutputBase* output : outputs)
                if (std::fabs(output->GetVULevelChannel1() - ratio) > 1e-9 ||
                    std::fabs(output->GetVULevelChannel2() - ratio) > 1e-9)
                    return false;
            return true;
        };
        ASSERT_TRUE(WaitFor(reached));
    }

    // Polling goes on while nothing changes, with a pause after every pass:
    // each pass fetches the meters once per output channel of each mixer,
    // and a pass comes at most every 33 ms (the loop never spins).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint32_t reads = Driver().MXDRV_GetCallCount("TUSBAUDIO_GetDspProperty") - readsBefore;
    const double passesPerSecond = reads / 4.0 / seconds;
    RecordProperty("level passes per second", std::to_string(passesPerSecond));
    EXPECT_GE(reads, 4u * 6u);
    EXPECT_LE(passesPerSecond, 1000.0 / 33.0 + 1.0);

    Engine()->StopMixing();
    EXPECT_FALSE(Engine()->GetLevelMeteringEnabled());
    const uint32_t stopped = Driver().MXDRV_GetCallCount("TUSBAUDIO_GetDspProperty");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(stopped, Driver().MXDRV_GetCallCount("TUSBAUDIO_GetDspProperty"));
}

TEST_F(ManagerBoundary, AMixerNodeGainSetReachesTheDriverJournal)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure().GetResultCode());
    std::shared_ptr<ZRMXMixerNodeBase> node;
    for (const auto& candidate : Nodes(ZRMXMixerTypeStream))
        if (!candidate->GetMute() && candidate->GetGain() != 0.1)
        {
            node = candidate;
            break;
        }
    ASSERT_TRUE(node) << "an unmuted node of the stream mix";
    Driver().MXDRV_ClearJournal(kMicrophone);

    // -20 dB: a tenth of unity in Q8.24.
    node->SetDoubleProperty(kZRMXKeyMixerNodeGain, 0.5);
    EXPECT_DOUBLE_EQ(0.5, node->GetDoubleProperty(kZRMXKeyMixerNodeGain));
    const uint32_t size = Driver().MXDRV_GetJournalSize(kMicrophone);
    ASSERT_GE(size, 2u) << "both channels of the node";
    for (uint32_t n = 0; n < size; ++n)
    {
        MXDRV_JournalEntry entry{};
        ASSERT_EQ(1, Driver().MXDRV_GetJournalEntry(kMicrophone, n, &entry));
        EXPECT_EQ(0u, entry.kind);
        EXPECT_NEAR(1677721.6, entry.value, 2.0);
        EXPECT_EQ(6, entry.outputType);
    }
}

TEST_F(ManagerBoundary, WhileSuspendedConfiguringAnswersNotInitialisedUntilResume)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure().GetResultCode());
    ASSERT_TRUE(Engine()->IsMixing());

    mixora::sim::Suspend();
    Pump();
    EXPECT_FALSE(Engine()->IsMixing());
    EXPECT_FALSE(Engine()->IsMicrophoneConnected());
    int runs = 0;
    EXPECT_EQ(ZRAVResult::ErrNotInitialized, Configure(&runs).GetResultCode());
    EXPECT_EQ(0, runs);
    EXPECT_FALSE(Engine()->IsMixing());

    mixora::sim::Resume();
    Pump();
    // Resuming does not restart mixing; the program's next pass does.
    EXPECT_FALSE(Engine()->IsMixing());
    EXPECT_TRUE(Engine()->IsMicrophoneConnected());
    EXPECT_EQ(ZRAVResult::Ok, Configure(&runs).GetResultCode());
    EXPECT_EQ(1, runs);
    EXPECT_TRUE(Engine()->IsMixing());
}

TEST_F(ManagerBoundary, AFirmwareUpdateStopsMixingAndStartsItAgain)
{
    ASSERT_EQ(ZRAVResult::Ok, Configure().GetResultCode());
    ASSERT_TRUE(Engine()->IsMixing());
    const std::string firmware = mBase + "/tessel.dfu";
    {
        const std::vector<uint8_t> bytes = mixora::test::FirmwareFile(2048, 0x137);
        std::ofstream(firmware, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Half the image each poll: a few polls in all.
    const MXDRV_DfuBehaviour behaviour{1024, TUSBAUDIO_DFU_SUCCEEDED, 0, 0};
    Driver().MXDRV_SetDfuBehaviour(&behaviour);

    std::shared_ptr<ZRMXFirmwareUpdateInterface> updater = Engine()->GetFirmwareUpdater("").lock();
    ASSERT_TRUE(updater);
    EXPECT_EQ(0x137, updater->GetFirmwareVersionFromFile(firmware).ToInt64());
    ASSERT_EQ(ZRAVResult::Ok, updater->DoFirmwareUpdate(firmware).GetResultCode());

    // The update thread stops mixing before its first state; the program
    // keeps pumping meanwhile.
    bool stoppedWhileRunning = false;
    bool mixingWhileRunning = false;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            Pump();
            const int state = updater->GetState();
            if (state >= 1 && state <= 3)
            {
                const bool mixing = Engine()->IsMixing();
                stoppedWhileRunning = stoppedWhileRunning || !mixing;
                mixingWhileRunning = mixingWhileRunning || mixing;
            }
            return state == 5 || state == 6;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(5, updater->GetState());
    EXPECT_TRUE(stoppedWhileRunning);
    EXPECT_FALSE(mixingWhileRunning);
    EXPECT_TRUE(WaitFor(
        []
        {
            return Engine()->IsMixing();
        }));
    EXPECT_TRUE(Engine()->GetLevelMeteringEnabled());
    MXDRV_DeviceInfo info{};
    ASSERT_EQ(1, Driver().MXDRV_GetDeviceInfo(kMicrophone, &info));
    EXPECT_EQ(0x137, info.revision);
}

} // namespace
