// Output and node selectors, microphone and application settings and the
// mixer configuration: defaults, comparisons and the list validation.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "ZRMXMixerNodeSelector.h"
#include "support/SettingsTestSupport.h"

using namespace ZRMX_Settings;
using namespace settingstest;

// An output is empty() until it has a hardware id, and its output id is that hardware id
// unchanged. Equality compares the hardware id alone, so name, volume and type can differ between
// equal outputs.
TEST(ZRMXOutputSelector, HardwareIdIsTheOutputIdAndItsIdentity)
{
    ZRMXOutputSelector output;
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(0, output.GetMixerNodeId());
    EXPECT_EQ(0.0, output.GetVolume());
    output.SetHardwareId("tusbaudio_enum\\pcm_out_09_v_00_sd9_x");
    EXPECT_EQ("tusbaudio_enum\\pcm_out_09_v_00_sd9_x", output.GetOutputId());
    EXPECT_FALSE(output.empty());

    ZRMXOutputSelector other = output;
    other.SetName("other");
    other.SetVolume(0.3);
    other.SetType(ZRMXOutputTypeRenderDevice);
    EXPECT_TRUE(output == other);
    other.SetHardwareId("x");
    EXPECT_TRUE(output != other);

    // Of the types 0 to 3, only 3 makes IsTervaneMicrophone true.
    for (int type = 0; type <= 3; ++type)
    {
        output.SetType(static_cast<ZRMXOutputType>(type));
        EXPECT_EQ(type == 3, output.IsTervaneMicrophone()) << type;
    }
}

// Gain and mute are ignored by equality. Only the node id and the input type decide it, and a
// default node has id 0 and an unspecified input type.
TEST(ZRMXMixerNodeSelector, ComparesNodeAndInputTypeOnly)
{
    ZRMXMixerNodeSelector a;
    EXPECT_EQ(0, a.GetNodeID());
    EXPECT_EQ(ZRMXInputTypeUnspecified, a.GetInputType());
    a.SetNodeID(3);
    a.SetInputType(ZRMXInputTypeVirtualChannel);
    ZRMXMixerNodeSelector b = a;
    b.SetGain(0.4);
    b.SetMute(true);
    EXPECT_TRUE(a == b);
    b.SetNodeID(4);
    EXPECT_TRUE(a != b);
    b = a;
    b.SetInputType(ZRMXInputTypeExternalDevice);
    EXPECT_TRUE(a != b);
}

// LoadDefaultValues resets clip guard, low cut, direct-monitor volume, polarization and type, but
// keeps gain, mute, output volume and custom name. A default-constructed record differs from these
// defaults: its gain is 0 and its clip guard is off.
TEST(ZRMXMicrophoneSettings, DefaultValuesLeaveLevelsAndNameAlone)
{
    ZRMXMicrophoneSettings settings = FullMicrophoneSettings();
    settings.SetLowCut(true);
    settings.LoadDefaultValues();
    EXPECT_TRUE(settings.GetClipGuard());
    EXPECT_FALSE(settings.GetLowCut());
    EXPECT_EQ(1.0, settings.GetDirectMonitorVolume());
    EXPECT_EQ(0.5, settings.GetPolarization());
    EXPECT_EQ(ZRMXMicrophoneTypeNone, settings.GetType());
    EXPECT_EQ(0.5, settings.GetGain());
    EXPECT_TRUE(settings.GetMute());
    EXPECT_EQ(0.75, settings.GetOutputVolume());
    EXPECT_EQ("Desk Mic", settings.GetCustomName());

    const ZRMXMicrophoneSettings empty;
    EXPECT_EQ(0.0, empty.GetGain());
    EXPECT_FALSE(empty.GetClipGuard());
    EXPECT_EQ("", empty.GetCustomName());
}

// Every member except the type takes part in equality. Changing any single one of them makes the
// records unequal.
TEST(ZRMXMicrophoneSettings, EqualityIgnoresTheTypeOnly)
{
    using Change = void (*)(ZRMXMicrophoneSettings&);
    const struct
    {
        const char* what;
        Change change;
        bool equal;
    } cases[] = {
        {"type", [](ZRMXMicrophoneSettings& s) { s.SetType(ZRMXMicrophoneTypeModel1Loader); }, true},
        {"gain", [](ZRMXMicrophoneSettings& s) { s.SetGain(0.51); }, false},
        {"mute", [](ZRMXMicrophoneSettings& s) { s.SetMute(false); }, false},
        {"output volume", [](ZRMXMicrophoneSettings& s) { s.SetOutputVolume(0.1); }, false},
        {"output mute", [](ZRMXMicrophoneSettings& s) { s.SetOutputMute(true); }, false},
        {"direct monitor", [](ZRMXMicrophoneSettings& s) { s.SetDirectMonitorVolume(0.3); }, false},
        {"clip guard", [](ZRMXMicrophoneSettings& s) { s.SetClipGuard(false); }, false},
        {"low cut", [](ZRMXMicrophoneSettings& s) { s.SetLowCut(false); }, false},
        {"polarization", [](ZRMXMicrophoneSettings& s) { s.SetPolarization(0.6); }, false},
        {"custom name", [](ZRMXMicrophoneSettings& s) { s.SetCustomName("x"); }, false},
    };
    for (const auto& c : cases)
    {
        ZRMXMicrophoneSettings changed = FullMicrophoneSettings();
        c.change(changed);
        EXPECT_EQ(c.equal, changed == FullMicrophoneSettings()) << c.what;
        EXPECT_EQ(!c.equal, changed != FullMicrophoneSettings()) << c.what;
    }
    // The gain is compared as a plain double, so a NaN gain makes a record unequal to itself.
    ZRMXMicrophoneSettings nan = FullMicrophoneSettings();
    nan.SetGain(std::nan(""));
    EXPECT_FALSE(nan == nan);
}

// Equality ignores the localization language but compares the skip version, the decay delay and
// the alert flags.
TEST(ZRMXApplicationSettings, DefaultsAndEqualityWithoutTheLanguage)
{
    const ZRMXApplicationSettings defaults;
    EXPECT_TRUE(defaults.GetCheckForUpdates());
    EXPECT_TRUE(defaults.GetOpenAutomatically());
    EXPECT_FALSE(defaults.GetDontShowAlertOnQuit());
    EXPECT_FALSE(defaults.GetDontShowAlertOnLocalMicChannelUnmute());
    EXPECT_EQ("", defaults.GetUpdateSkipVersion());
    EXPECT_EQ(1000u, defaults.GetLevelMeterDecayAnimationDelay());
    EXPECT_EQ("", defaults.GetLocalizationLanguage());
    EXPECT_FALSE(defaults.GetDebugAlwaysUpdateVersion());
    EXPECT_EQ("", defaults.GetDebugReleaseNotesLocalPath());
    EXPECT_EQ(1440, defaults.GetDebugSetTimeForSWUpdateCheck());

    ZRMXApplicationSettings other = FullApplicationSettings();
    other.SetLocalizationLanguage("fr");
    EXPECT_TRUE(other == FullApplicationSettings());
    other.ResetSkipVersion();
    EXPECT_EQ("", other.GetUpdateSkipVersion());
    EXPECT_TRUE(other != FullApplicationSettings());
    other = FullApplicationSettings();
    other.SetLevelMeterDecayAnimationDelay(1);
    EXPECT_TRUE(other != FullApplicationSettings());
    other = FullApplicationSettings();
    other.SetDontShowAlertOnLocalMicChannelUnmute(true);
    EXPECT_TRUE(other != FullApplicationSettings());
}

// ResetMixerSettings empties all four lists. It sets the buffer values to 480 frames, 10 ms and 45
// ms, which differ from the constructor's 1000, 20 and 60.
TEST(ZRMXMixerConfiguration, DefaultsAndResetKeepingTheBufferSizes)
{
    const ZRMXMixerConfiguration defaults;
    EXPECT_EQ(1000, defaults.GetAudioBufferFrameCount());
    EXPECT_EQ(20, defaults.GetAudioBufferSizeInputMSec());
    EXPECT_EQ(60, defaults.GetAudioBufferSizeOutputMSec());
    EXPECT_TRUE(defaults.GetMixerInputsLocal().empty());

    ZRMXMixerConfiguration configuration = FullConfiguration();
    configuration.AddMixerInputLocal(Microphone());
    // AddMixerInputLocal does not check for duplicates: a second Microphone() grows the ten local
    // inputs of FullConfiguration to eleven.
    EXPECT_EQ(11u, configuration.GetMixerInputsLocal().size()) << "duplicates are appended";
    configuration.ResetMixerSettings();
    EXPECT_TRUE(configuration.GetMixerInputsLocal().empty());
    EXPECT_TRUE(configuration.GetMixerInputsStream().empty());
    EXPECT_TRUE(configuration.GetMixerOutputLocal().empty());
    EXPECT_TRUE(configuration.GetMixerOutputStream().empty());
    EXPECT_EQ(480, configuration.GetAudioBufferFrameCount());
    EXPECT_EQ(10, configuration.GetAudioBufferSizeInputMSec());
    EXPECT_EQ(45, configuration.GetAudioBufferSizeOutputMSec());
}

// ValidateInputs accepts the lists only when both are non-empty, have the same length, list the
// same inputs in the same order, and include a microphone like Microphone(). Per-input mix
// settings such as gain, mute and custom name may differ between the two lists.
TEST(ZRMXMixerConfiguration, ValidationWantsPairedListsWithAMicrophone)
{
    const auto withLists = [](std::vector<ZRMXInputSelector> local, std::vector<ZRMXInputSelector> stream)
    {
        ZRMXMixerConfiguration configuration;
        for (auto& input : local)
            configuration.AddMixerInputLocal(input);
        for (auto& input : stream)
            configuration.AddMixerInputStream(input);
        return configuration.ValidateInputs().GetResultCode();
    };
    std::vector<ZRMXInputSelector> channels{Microphone()};
    for (int n = 1; n <= 8; ++n)
        channels.push_back(Channel(n));
    std::vector<ZRMXInputSelector> swapped = channels;
    std::swap(swapped[3], swapped[4]);
    std::vector<ZRMXInputSelector> mixParameters = channels;
    for (auto& input : mixParameters)
    {
        input.SetMixerNodeGain(0.9);
        input.SetMixerNodeMute(true);
        input.SetCustomName("other");
    }
    std::vector<ZRMXInputSelector> withoutMicrophone(channels.begin() + 1, channels.end());
    ZRMXInputSelector typeTwo = Microphone();
    // With its type changed to TervaneMicrophoneOther, the microphone no longer counts as the
    // required one, so a list holding only it fails.
    typeTwo.SetType(ZRMXInputTypeTervaneMicrophoneOther);

    EXPECT_EQ(ZRAVResult::Ok, withLists(channels, channels));
    EXPECT_EQ(ZRAVResult::ErrInvalidState, withLists(channels, swapped));
    EXPECT_EQ(ZRAVResult::Ok, withLists(channels, mixParameters));
    EXPECT_EQ(ZRAVResult::ErrInvalidState, withLists({}, {}));
    EXPECT_EQ(ZRAVResult::ErrInvalidState, withLists({Microphone(), Channel(1)}, {Microphone()}));
    EXPECT_EQ(ZRAVResult::ErrInvalidState, withLists(withoutMicrophone, withoutMicrophone));
    EXPECT_EQ(ZRAVResult::ErrInvalidState, withLists({typeTwo}, {typeTwo}));
    EXPECT_EQ(ZRAVResult::Ok, withLists({Microphone()}, {Microphone()}));
}
