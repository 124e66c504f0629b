#pragma once

// The manager on the default simulated machine (the driver's endpoints, the
// microphone, speakers and a camera) with the full settings file: a fixture
// and the helpers its tests share.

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

#include "SimMachine.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "WinUser.h"

#include "../../../device/support/UsbAudioDriverTestSupport.h"
#include "../../../framework/support/TempFolder.h"
#include "../../../runtime/support/ZonLogCapture.h"
#include "FullSettingsFile.h"
#include "ZRMXManagerTestAccess.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace mixora::test
{

// The driver call that fetches the meters of one DSP client.
inline constexpr const char* kMeterFetch = "TUSBAUDIO_GetDspProperty:301";
// A level pass reads the output meters of both mixers, two channels each,
// with one fetch per channel; node levels come from the fetched block.
inline constexpr uint32_t kFetchesPerPass = 4;
// The microphone's USB audio function on the default machine.
inline constexpr const char* kMicrophoneFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";
// A meter level (1/100 dB) and the ratio the level loop stores for it.
inline constexpr int16_t kMeterLevel = -3000;
inline constexpr double kMeterRatio = 0.5;

// Polls `done` until it holds or a generous time has passed.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20))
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

class ManagerLogLines : public ZonLogCapture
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
class ManagerMachineFixture : public UsbAudioDriverFixture
{
protected:
    void SetUp() override
    {
        UsbAudioDriverFixture::SetUp();
        ASSERT_FALSE(mFolder.Path().empty());
        sim::SetRoamingAppDataFolder(mFolder.Path());
        PlaceFullSettingsFile(mFolder.Path());
        if (HasFatalFailure())
            return;

        sim::LoadDefaultScenario();
        sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
        driver().MXDRV_Reset();
        mDevice = driver().Add(110);
        Update();
        GetMicrophoneHelperForDevice();
        manager()->StopMixing();
        ASSERT_TRUE(manager()->Init("").Succeeded());
        MixoraPumpMessages();
        ZRMXManagerTestAccess::RefreshMicrophoneCache();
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
        ZRMXManagerTestAccess::RefreshMicrophoneCache();
        sim::SetRoamingAppDataFolder("");
        UsbAudioDriverFixture::TearDown();
    }
    static void Update() { ZRMXUSBAudioHelper::GetInstance().UpdateDevices(false); }
    static ZRMXManager* manager() { return ZRMXManager::GetZRMXManager(); }
    static uint32_t Fetches() { return driver().MXDRV_GetCallCount(kMeterFetch); }

    static ZRMX_Settings::ZRMXInputSelector Microphone()
    {
        const auto microphones = manager()->GetAvailableInputs(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone);
        return microphones.empty() ? ZRMX_Settings::ZRMXInputSelector() : microphones.front();
    }
    static ZRMX_Settings::ZRMXOutputSelector StreamOutput()
    {
        const auto streams = manager()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeStream, std::string());
        return streams.empty() ? ZRMX_Settings::ZRMXOutputSelector() : streams.front();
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
                                 const ZRMX_Settings::ZRMXInputSelector microphone = Microphone();
                                 ZRMX_Settings::ZRMXInputSelector music;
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

} // namespace mixora::test
