// The settings records used the way the program uses them: built, copied,
// compared and turned into JSON on the program's side of the library
// boundary, and a settings file read and written by the engine's document.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "ZRMXConstants.h"
#include "ZRMXSettings.h"

using namespace ZRMX_Settings;

namespace
{

// Builds the microphone input that the configuration checks and the hand-written file both use, at
// mixer node 0, so every call returns an equal selector.
ZRMXInputSelector Microphone()
{
    ZRMXInputSelector input;
    input.SetType(ZRMXInputTypeTervaneMicrophone);
    input.SetName("Tessel 3");
    input.SetHardwareId("USB\\VID_FFF1&PID_0201\\1");
    input.SetMixerNodeID(0);
    return input;
}

// Builds a virtual channel at node 2; the test below expects GetInputID to keep only the hardware
// id after its first backslash, and the short and custom names to be "Music".
ZRMXInputSelector Music()
{
    ZRMXInputSelector input;
    input.SetType(ZRMXInputTypeVirtualChannel);
    input.SetName(kZRMXChannelMusic + " (Tessel 3)");
    input.SetHardwareId("{x}\\tusbaudio_enum\\pcm_out_02_v_00_sd2_x");
    input.SetMixerNodeID(2);
    return input;
}

// Reads the whole file as raw bytes through stream-buffer iterators; a file that cannot be opened
// gives an empty string.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(SettingsBoundary, RecordsAreBuiltAndComparedByTheProgram)
{
    const ZRMXInputSelector music = Music();
    EXPECT_EQ("tusbaudio_enum\\pcm_out_02_v_00_sd2_x", music.GetInputID());
    EXPECT_EQ("Music", music.GetNameShort());
    EXPECT_EQ("Music", music.GetCustomName());

    // The three copies differ only in node gain after the next line, and both comparisons are
    // expected to still call them equal.
    std::vector<ZRMXInputSelector> copies(3, music);
    copies[1].SetMixerNodeGain(0.5);
    EXPECT_TRUE(copies[0] == copies[1]);
    EXPECT_TRUE(ZRMXInputSelector::EqualsMixerTypeUnspecifically(copies[0], copies[1]));

    ZRMXInputSelector read;
    ASSERT_EQ(ZRAVResult::Ok, read.FromJSON(music.ToJSON()).GetResultCode());
    EXPECT_TRUE(read == music);
    // A JSON array instead of an object is rejected with ErrInvalidParameter.
    EXPECT_EQ(ZRAVResult::ErrInvalidParameter, read.FromJSON("[]").GetResultCode());

    ZRMXMixerConfiguration configuration;
    configuration.AddMixerInputLocal(Microphone());
    configuration.AddMixerInputStream(Microphone());
    EXPECT_TRUE(configuration.ValidateInputs().Succeeded());
    // The microphone alone on both mixers validates; adding the music channel to the stream list
    // only is expected to make validation answer ErrInvalidState.
    configuration.AddMixerInputStream(music);
    EXPECT_EQ(ZRAVResult::ErrInvalidState, configuration.ValidateInputs().GetResultCode());

    ZRMXApplicationSettings application;
    EXPECT_EQ(1440, application.GetDebugSetTimeForSWUpdateCheck());
    // An object holding just one key is accepted and changes that flag.
    ASSERT_EQ(ZRAVResult::Ok, application.FromJSON("{\"Application CheckForUpdate\": false}").GetResultCode());
    EXPECT_FALSE(application.GetCheckForUpdates());
}

TEST(SettingsBoundary, EngineReadsAndWritesTheFileInTheConfigFolder)
{
    char pattern[] = "/tmp/mixora-boundary-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string base = pattern;
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    // Only this call sees the temporary XDG_CONFIG_HOME, since it is unset right after; the
    // assertion expects the call to have left a writable Tervane/Mixora folder under the base, and
    // prints the returned path on failure.
    const std::string folder = GetSettingsFolderPath(true);
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string systemFolder = base + "/Tervane/Mixora";
    ASSERT_EQ(0, ::access(systemFolder.c_str(), W_OK)) << folder;

    // The program writes a file from the records' own forms.
    ZRMXOutputSelector headphone;
    headphone.SetType(ZRMXOutputTypeMicrophoneHeadphone);
    headphone.SetHardwareId("tusbaudio_enum\\pcm_out_09_v_00_sd9");
    ZRMXMicrophoneSettings microphone;
    microphone.LoadDefaultValues();
    // The file is assembled from each record's own JSON, placed under the two top-level sections
    // the document loads.
    const std::string text = "{\"Mixora Application Settings\": " + ZRMXApplicationSettings().ToJSON() +
                             ", \"Mixora Engine Settings\": {\"Microphone Settings\": " + microphone.ToJSON() +
                             ", \"Mixer Inputs Local\": [" + Microphone().ToJSON() + "], \"Mixer Inputs Stream\": [" +
                             Microphone().ToJSON() + "], \"Mixer Output Local\": " + headphone.ToJSON() +
                             ", \"Mixer Output Stream\": " + headphone.ToJSON() + "}}";
    const std::string file = systemFolder + "/" + kZRMXSettingsFileName;
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before LoadSettings reads it.
    std::ofstream(file, std::ios::binary) << text;

    ZRMXSettings document;
    ASSERT_EQ(ZRAVResult::Ok, document.LoadSettings(file).GetResultCode());
    EXPECT_TRUE(document.isLoadedCorrectly());
    EXPECT_EQ(1u, document.GetMixerConfiguration().GetMixerInputsLocal().size());
    EXPECT_TRUE(document.GetMicrophoneSettings().GetClipGuard());
    ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(file).GetResultCode());
    const std::string written = Read(file);
    // Saving rewrites the file with CRLF line ends and four-space indents, checked on the engine
    // section's header line.
    EXPECT_NE(std::string::npos, written.find("\r\n    \"Mixora Engine Settings\": {\r\n"));

    ZRMXSettings copy = document;
    // Updating from an equal document is expected to report no change.
    EXPECT_FALSE(copy.UpdateSettings(document));
    // Reloading the saved file into the copy must give back the same local output selector that
    // was written by hand.
    ASSERT_EQ(ZRAVResult::Ok, copy.LoadSettings(file).GetResultCode());
    EXPECT_TRUE(copy.GetMixerConfiguration().GetMixerOutputLocal() == headphone);

    ::unlink(file.c_str());
    ::rmdir(systemFolder.c_str());
    ::rmdir((base + "/Tervane").c_str());
    ::rmdir(base.c_str());
}
