/*
 * Builds the fixtures the settings tests share: selectors for a microphone, the eight driver
 * channels and two outputs, full mixer, microphone and application settings, and a whole document
 * made from them. FakeDeviceQueries answers the settings code's device-list queries from vectors a
 * test fills, and it records each name it is asked about. InstalledQueries puts one in place only
 * for its own lifetime. FullDocument relies on that order: it installs the fake lists before
 * loading defaults and applying the full parts, and the previous queries come back when it
 * returns. ReadFile and Exists inspect files the tests have written.
 */
#pragma once

// Helpers of the settings tests: typical selectors, a full document, a
// stand-in for the engine's device lists, log capture and files.

#include <memory>
#include <string>
#include <vector>

#include "../../../framework/support/FrameworkLogCapture.h"
#include "../../../framework/support/TempFolder.h"
#include "ZRMXConstants.h"
#include "ZRMXSettings.h"
#include "ZRMXSettingsDeviceQueries.h"

namespace settingstest
{

using namespace ZRMX_Settings;

inline ZRMXInputSelector Microphone()
{
    ZRMXInputSelector input;
    input.SetType(ZRMXInputTypeTervaneMicrophone);
    input.SetName("Tessel Pro");
    input.SetHardwareId("USB\\VID_FFF1&PID_0301\\0001");
    input.SetVendorId(0xFFF1);
    input.SetProductId(0x0301);
    input.SetFWVersion(0x123);
    // Node 0 belongs to the microphone; Channel(n) takes nodes 1 to 8, so the two never collide.
    input.SetMixerNodeID(0);
    input.SetDevicePath("{0.0.1.00000000}.{mic}");
    return input;
}

// Driver channel n (1 to 8) on node n.
inline ZRMXInputSelector Channel(int n)
{
    ZRMXInputSelector input;
    input.SetType(ZRMXInputTypeVirtualChannel);
    // at() throws std::out_of_range for an n outside 1 to the list's size, so a bad n fails the
    // test instead of reading past the list.
    input.SetName(kZRMXChannelOrder.at(static_cast<size_t>(n - 1)) + " (Tessel Pro)");
    // For n = 3 this gives tusbaudio_enum\pcm_out_03_v_00_sd3&rev_0100; the single literal 0 keeps
    // the number two digits wide only while n is below 10.
    input.SetHardwareId("tusbaudio_enum\\pcm_out_0" + std::to_string(n) +
                        "_v_00_sd" + std::to_string(n) + "&rev_0100");
    input.SetVendorId(0xFFF1);
    input.SetProductId(0x0301);
    input.SetMixerNodeID(n);
    // Channels 1 to 4 are marked default and channels 5 to 8 are not.
    input.SetIsDefault(n <= 4);
    return input;
}

inline ZRMXOutputSelector Headphone()
{
    ZRMXOutputSelector output;
    output.SetType(ZRMXOutputTypeMicrophoneHeadphone);
    output.SetName(kZRMXChannelHeadphone);
    output.SetHardwareId("tusbaudio_enum\\pcm_out_09_v_00_sd9");
    output.SetTerminalType(ZRMXOutputTerminalTypeHeadset);
    output.SetVendorId(0xFFF1);
    output.SetProductId(0x0301);
    // Only the headphone and the microphone carry a device path; the stream endpoint leaves it
    // unset.
    output.SetDevicePath("{0.0.0.00000000}.{headphone}");
    return output;
}

inline ZRMXOutputSelector StreamEndpoint()
{
    ZRMXOutputSelector output;
    output.SetType(ZRMXOutputTypeStream);
    output.SetName(kZRMXChannelStream);
    output.SetHardwareId("tusbaudio_enum\\pcm_in_02_c_00_sd2");
    output.SetTerminalType(ZRMXOutputTerminalTypeLineLevel);
    output.SetVendorId(0xFFF1);
    output.SetProductId(0x0301);
    return output;
}

// Both mixes with the microphone and the eight channels, different gains
// per mix, one linked pair and one external device.
inline ZRMXMixerConfiguration FullConfiguration()
{
    ZRMXMixerConfiguration configuration;
    // Index 0 is the microphone, indexes 1 to 8 are channels 1 to 8, and index 9 is the external
    // device.
    std::vector<ZRMXInputSelector> inputs{Microphone()};
    for (int n = 1; n <= 8; ++n)
        inputs.push_back(Channel(n));
    ZRMXInputSelector external;
    external.SetType(ZRMXInputTypeExternalDevice);
    external.SetName("USB Capture \xC3\xA9");
    external.SetHardwareId("SWD\\MMDEVAPI\\{0.0.1.00000000}.{ext}");
    // The external device uses node 7, the same node as Channel(7), and it sets no vendor or
    // product id.
    external.SetMixerNodeID(7);
    inputs.push_back(external);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        ZRMXInputSelector local = inputs[i];
        // The local gain cycles 0, 0.25, 0.5, 0.75, 1.0 over i % 5; for example, i = 7 gives 0.25
        // * 2 = 0.5. The local mute is on for i = 0, 3, 6 and 9.
        local.SetMixerNodeGain(0.25 * static_cast<double>(i % 5));
        local.SetMixerNodeMute(i % 3 == 0);
        ZRMXInputSelector stream = inputs[i];
        // Every stream input gets gain 0.5, and its mute is on for even i, so the two mixes differ
        // in both gain and mute.
        stream.SetMixerNodeGain(0.5);
        stream.SetMixerNodeMute(i % 2 == 0);
        // i = 2 is Channel(2); it is linked in both mixes with opposite deltas, and only its
        // stream copy gets a custom name.
        if (i == 2)
        {
            local.SetLinked(true);
            local.SetLinkedDelta(0.25);
            stream.SetLinked(true);
            stream.SetLinkedDelta(-0.25);
            stream.SetCustomName("My Music");
        }
        configuration.AddMixerInputLocal(local);
        configuration.AddMixerInputStream(stream);
    }
    ZRMXOutputSelector local = Headphone();
    local.SetVolume(0.75);
    configuration.SetMixerOutputLocal(local);
    ZRMXOutputSelector stream = StreamEndpoint();
    stream.SetVolume(1.0);
    stream.SetMute(true);
    configuration.SetMixerOutputStream(stream);
    configuration.SetAudioBufferFrameCount(480);
    configuration.SetAudioBufferSizeInputMSec(10);
    configuration.SetAudioBufferSizeOutputMSec(45);
    return configuration;
}

inline ZRMXMicrophoneSettings FullMicrophoneSettings()
{
    ZRMXMicrophoneSettings settings;
    settings.SetGain(0.5);
    settings.SetMute(true);
    settings.SetOutputVolume(0.75);
    settings.SetOutputMute(false);
    settings.SetDirectMonitorVolume(0.25);
    settings.SetClipGuard(true);
    settings.SetLowCut(true);
    settings.SetPolarization(0.5);
    settings.SetCustomName("Desk Mic");
    settings.SetType(ZRMXMicrophoneTypeModel3);
    return settings;
}

inline ZRMXApplicationSettings FullApplicationSettings()
{
    ZRMXApplicationSettings settings;
    settings.SetCheckForUpdates(false);
    settings.SetOpenAutomatically(true);
    settings.SetDontShowAlertOnQuit(true);
    settings.SetDontShowAlertOnLocalMicChannelUnmute(false);
    settings.SetUpdateSkipVersion("1.2.3");
    settings.SetLevelMeterDecayAnimationDelay(750);
    settings.SetLocalizationLanguage("de");
    return settings;
}

// The engine's device lists as a test sets them.
class FakeDeviceQueries : public ZRMXSettingsDeviceQueries
{
public:
    // A test fills these vectors before the settings code runs; each query filters a copy of them.
    std::vector<ZRMXInputSelector> inputs;
    std::vector<ZRMXOutputSelector> outputs;
    bool virtualDeviceInitialized = true;
    std::vector<std::string> askedOutputNames;
    std::vector<std::string> askedVirtualDevices;

    std::vector<ZRMXInputSelector> GetAvailableInputs(ZRMXInputType type) override
    {
        std::vector<ZRMXInputSelector> found;
        for (const auto& input : inputs)
            if (type == ZRMXInputTypeUnspecified || input.GetType() == type)
                found.push_back(input);
        return found;
    }
    std::vector<ZRMXOutputSelector> GetAvailableOutputs(ZRMXOutputType type, std::string deviceName) override
    {
        // The name is recorded before filtering, so a test also sees queries made with an empty
        // name.
        askedOutputNames.push_back(deviceName);
        std::vector<ZRMXOutputSelector> found;
        for (const auto& output : outputs)
            if ((type == ZRMXOutputTypeUnspecified || output.GetType() == type) &&
                (deviceName.empty() || output.GetName() == deviceName))
                found.push_back(output);
        return found;
    }
    bool IsVirtualDeviceInitialized(std::string deviceName) override
    {
        askedVirtualDevices.push_back(deviceName);
        // Every query returns the same flag, whatever the name, and each name is recorded.
        return virtualDeviceInitialized;
    }
};

// Installs a stand-in for the object's lifetime, then puts back what was
// installed before.
class InstalledQueries
{
public:
    // queries is declared before previous_, so the fake is built first and the queries current at
    // that moment are captured next; the body then installs the fake.
    InstalledQueries() : queries(std::make_shared<FakeDeviceQueries>()), previous_(GetSettingsDeviceQueries())
    {
        SetSettingsDeviceQueries(queries);
    }
    // Restores exactly what was installed when the constructor ran, even if a test replaced it in
    // between.
    ~InstalledQueries() { SetSettingsDeviceQueries(previous_); }
    // A copy would restore the previous queries a second time, so copying is removed.
    InstalledQueries(const InstalledQueries&) = delete;
    InstalledQueries& operator=(const InstalledQueries&) = delete;

    std::shared_ptr<FakeDeviceQueries> queries;

private:
    std::shared_ptr<ZRMXSettingsDeviceQueries> previous_;
};

// A document holding the full configuration, ready to save.
inline ZRMXSettings FullDocument()
{
    // The fake lists stay installed until this function returns, so LoadDefaultSettings and the
    // three setters see one microphone and the headphone and stream outputs; the returned document
    // outlives them.
    InstalledQueries installed;
    installed.queries->inputs = {Microphone()};
    installed.queries->outputs = {Headphone(), StreamEndpoint()};
    ZRMXSettings document;
    document.LoadDefaultSettings();
    document.SetMixerConfiguration(FullConfiguration());
    document.SetMicrophoneSettings(FullMicrophoneSettings());
    document.SetApplicationSettings(FullApplicationSettings());
    return document;
}

inline std::string ReadFile(const std::string& path)
{
    return TempFolder::Read(path);
}

inline bool Exists(const std::string& path)
{
    struct stat record;
    // stat succeeds for any existing path, directories included, so this checks existence only.
    return ::stat(path.c_str(), &record) == 0;
}

} // namespace settingstest
