// The settings document: loading, saving, validation and defaults.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ZonFileIo.h"
#include "SimSystem.h"
#include "support/SettingsTestSupport.h"

using namespace ZRMX_Settings;
using namespace settingstest;
using nlohmann::json;

namespace
{

// Opens the protected operations.
class TestDocument : public ZRMXSettings
{
public:
    using ZRMXSettings::CanImportSettingsFromFileWithVersion;
    using ZRMXSettings::LoadDefaultVirtualDeviceSettings;
};

// Each test gets its own temporary folder, settings path and log capture, so files and log lines
// never carry over between tests.
class SettingsDocument : public ::testing::Test
{
protected:
    // Writes the full document to the fixture path and returns the file text. Tests also call it
    // just to get a valid file on disk.
    std::string SavedFullText()
    {
        ZRMXSettings document = FullDocument();
        EXPECT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode());
        return ReadFile(path);
    }
    // The full document's file, changed by the function, written back.
    template <typename Change>
    void WriteChanged(Change change)
    {
        // The file is rewritten through nlohmann::json dump(4), so changed files use LF line ends
        // and that library's formatting, not the saved layout.
        json document = json::parse(SavedFullText());
        change(document);
        folder.Write("Settings.json", document.dump(4));
    }

    TempFolder folder;
    // path is built from folder, so folder must stay declared before it: members are initialised
    // in declaration order.
    std::string path = folder.File("Settings.json");
    FrameworkLogCapture log;
};

// Compares inputs after a save and load; fields that are not written must come back as shown here.
void ExpectSameInputs(const std::vector<ZRMXInputSelector>& expected, const std::vector<ZRMXInputSelector>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_TRUE(ZRMXInputSelector::EqualsMixerTypeUnspecifically(expected[i], actual[i])) << i;
        EXPECT_EQ(expected[i].GetHardwareId(), actual[i].GetHardwareId()) << i;
        // The expected gain is narrowed to float first, because the loaded gain matches only at
        // float precision.
        EXPECT_EQ(static_cast<double>(static_cast<float>(expected[i].GetMixerNodeGain())),
                  actual[i].GetMixerNodeGain())
            << i;
        EXPECT_EQ(expected[i].GetMixerNodeMute(), actual[i].GetMixerNodeMute()) << i;
        EXPECT_EQ(expected[i].GetLinked(), actual[i].GetLinked()) << i;
        EXPECT_EQ(expected[i].GetLinkedDelta(), actual[i].GetLinkedDelta()) << i;
        EXPECT_EQ(expected[i].GetCustomName(), actual[i].GetCustomName()) << i;
        // Loading never restores a device path.
        EXPECT_EQ("", actual[i].GetDevicePath()) << i;
    }
}

// Loaded outputs have an empty name and device path, while type, terminal type, volume, mute and
// ids survive.
void ExpectSameOutput(const ZRMXOutputSelector& expected, const ZRMXOutputSelector& actual)
{
    EXPECT_TRUE(expected == actual);
    EXPECT_EQ(expected.GetType(), actual.GetType());
    EXPECT_EQ(expected.GetTerminalType(), actual.GetTerminalType());
    EXPECT_EQ(static_cast<double>(static_cast<float>(expected.GetVolume())), actual.GetVolume());
    EXPECT_EQ(expected.GetMute(), actual.GetMute());
    EXPECT_EQ(expected.GetVendorId(), actual.GetVendorId());
    EXPECT_EQ(expected.GetProductId(), actual.GetProductId());
    EXPECT_EQ("", actual.GetName());
    EXPECT_EQ("", actual.GetDevicePath());
}

} // namespace

TEST_F(SettingsDocument, DefaultConstructedDocument)
{
    // A fresh document counts as not loaded, has no inputs, a buffer of 1000 frames, and update
    // checks on.
    ZRMXSettings document;
    EXPECT_FALSE(document.isLoadedCorrectly());
    EXPECT_TRUE(document.GetMixerConfiguration().GetMixerInputsLocal().empty());
    EXPECT_EQ(1000, document.GetMixerConfiguration().GetAudioBufferFrameCount());
    EXPECT_TRUE(document.GetApplicationSettings().GetCheckForUpdates());
}

TEST_F(SettingsDocument, SavedFileReadsBackAndMatchesTheGoldenText)
{
    const ZRMXSettings original = FullDocument();
    ZRMXSettings saving = original;
    // Saving uses a non-const copy, so original stays as the reference for the comparisons after
    // loading.
    ASSERT_EQ(ZRAVResult::Ok, saving.SaveSettings(path).GetResultCode());
    EXPECT_EQ(1u, log.LinesWith({" inf ", "ZRMX_Settings::ZRMXSettings::SaveSettings", "Saving settings successful."})
                      .size());

    const std::string text = ReadFile(path);
    const std::string golden =
        ReadFile(std::string(MIXORA_SOURCE_DIR) + "/tests/engine/product/settings/data/SettingsFull.json");
    // An empty golden text would mean the data file was not found; asserting stops a false pass.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(golden, text);
    // Every LF in the saved text must come right after a CR.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ('\r', text[at - 1]) << "line ends are CR LF";

    ZRMXSettings loaded;
    // The log is cleared so the load and validation lines are each counted once, apart from the
    // save line.
    log.Clear();
    ASSERT_EQ(ZRAVResult::Ok, loaded.LoadSettings(path).GetResultCode());
    EXPECT_TRUE(loaded.isLoadedCorrectly());
    EXPECT_EQ(1u, log.LinesWith({" inf ", "Settings successfully loaded."}).size());
    EXPECT_EQ(1u, log.LinesWith({" inf ", "Settings successfully validated."}).size());

    const ZRMXMixerConfiguration expected = original.GetMixerConfiguration();
    const ZRMXMixerConfiguration actual = loaded.GetMixerConfiguration();
    ExpectSameInputs(expected.GetMixerInputsLocal(), actual.GetMixerInputsLocal());
    ExpectSameInputs(expected.GetMixerInputsStream(), actual.GetMixerInputsStream());
    ExpectSameOutput(expected.GetMixerOutputLocal(), actual.GetMixerOutputLocal());
    ExpectSameOutput(expected.GetMixerOutputStream(), actual.GetMixerOutputStream());
    // These are the buffer values of the full document: 480 frames, 10 ms input and 45 ms output.
    EXPECT_EQ(480, actual.GetAudioBufferFrameCount());
    EXPECT_EQ(10, actual.GetAudioBufferSizeInputMSec());
    EXPECT_EQ(45, actual.GetAudioBufferSizeOutputMSec());
    EXPECT_TRUE(loaded.GetMicrophoneSettings() == original.GetMicrophoneSettings());
    EXPECT_EQ(ZRMXMicrophoneTypeModel3, loaded.GetMicrophoneSettings().GetType());
    EXPECT_TRUE(loaded.GetApplicationSettings() == original.GetApplicationSettings());
    EXPECT_EQ("de", loaded.GetApplicationSettings().GetLocalizationLanguage());

    // The version is written inside the engine object and read at the top
    // level, so the file reads as version 1, which the next save writes.
    EXPECT_EQ(0, json::parse(text).at("Mixora Engine Settings").at("Mixora Settings Version").get<int>());
    ASSERT_EQ(ZRAVResult::Ok, loaded.SaveSettings(path).GetResultCode());
    EXPECT_EQ(1, json::parse(ReadFile(path)).at("Mixora Engine Settings").at("Mixora Settings Version").get<int>());
}

TEST_F(SettingsDocument, VersionsBelowTwoAreRead)
{
    const struct
    {
        json version; // null: no version member
        int code;
        int read;
    } cases[] = {
        {2, ZRAVResult::ErrInvalidFormat, 0}, {7, ZRAVResult::ErrInvalidFormat, 0}, {1, ZRAVResult::Ok, 1},
        {0, ZRAVResult::Ok, 0},           {-5, ZRAVResult::Ok, -5},          {nullptr, ZRAVResult::Ok, 1},
        {2.5, ZRAVResult::Ok, 1},         {"2", ZRAVResult::Ok, 1},
    };
    for (const auto& c : cases)
    {
        // Each case starts again from the full document's file, so the cases do not affect one
        // another.
        WriteChanged(
            [&](json& document)
            {
                if (!c.version.is_null())
                    document["Mixora Settings Version"] = c.version;
            });
        log.Clear();
        ZRMXSettings document;
        EXPECT_EQ(c.code, document.LoadSettings(path).GetResultCode()) << c.version;
        // A refused version logs two error lines and reads nothing, leaving the lists empty and
        // the document not loaded.
        if (c.code != ZRAVResult::Ok)
        {
            EXPECT_EQ(1u, log.LinesWith({" ERR ", "Can not load settings from newer version"}).size());
            EXPECT_EQ(1u, log.LinesWith({" ERR ", "ZRMX_Settings::ZRMXSettings::LoadSettings",
                                         "Can not load settings from file, incompatible version"})
                              .size());
            EXPECT_TRUE(document.GetMixerConfiguration().GetMixerInputsLocal().empty()) << "nothing read";
            EXPECT_FALSE(document.isLoadedCorrectly());
            continue;
        }
        // Saving writes the version that was read into the engine object, which is how the read
        // value is observed.
        ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode());
        EXPECT_EQ(c.read,
                  json::parse(ReadFile(path)).at("Mixora Engine Settings").at("Mixora Settings Version").get<int>())
            << c.version;
    }
    // The protected check is called directly: version 1 can be imported, version 2 cannot.
    TestDocument probe;
    EXPECT_TRUE(probe.CanImportSettingsFromFileWithVersion(1));
    EXPECT_FALSE(probe.CanImportSettingsFromFileWithVersion(2));
}

TEST_F(SettingsDocument, LoadFailuresGiveTheirMessagesAndCodes)
{
    using Change = void (*)(json&);
    // Each row breaks one part of the full file. The message must appear in one error line from
    // LoadSettings. The messages show the order of steps: engine, microphone, mixer, application
    // settings, then validation. A non-object engine passes the first step and fails at the
    // microphone step.
    const struct
    {
        const char* what;
        Change change;
        int code;
        std::string message;
    } cases[] = {
        {"no engine", [](json& d) { d.erase("Mixora Engine Settings"); }, ZRAVResult::ErrInvalidParameter,
         "Loading engine settings failed: [json.exception.out_of_range.403] key 'Mixora Engine Settings' not found"},
        {"engine not an object", [](json& d) { d["Mixora Engine Settings"] = 3; }, ZRAVResult::ErrInvalidParameter,
         "Loading microphone settings failed: [json.exception.type_error.304] cannot use at() with number"},
        {"no microphone", [](json& d) { d["Mixora Engine Settings"].erase("Microphone Settings"); },
         ZRAVResult::ErrInvalidParameter, "Loading microphone settings failed: "},
        {"microphone clip guard", [](json& d) { d["Mixora Engine Settings"]["Microphone Settings"]["Microphone ClipGuard"] = 1; },
         ZRAVResult::ErrInvalidParameter, "Loading microphone settings failed: [json.exception.type_error.302] type must be boolean"},
        {"no local inputs", [](json& d) { d["Mixora Engine Settings"].erase("Mixer Inputs Local"); },
         ZRAVResult::ErrInvalidParameter, "Loading mixer settings failed: "},
        {"inputs a number", [](json& d) { d["Mixora Engine Settings"]["Mixer Inputs Stream"] = 5; },
         ZRAVResult::ErrInvalidParameter, "Loading mixer settings failed: "},
        {"input without type", [](json& d) { d["Mixora Engine Settings"]["Mixer Inputs Stream"][0].erase("inputType"); },
         ZRAVResult::ErrInvalidParameter, "Loading mixer settings failed: [json.exception.out_of_range.403] key 'inputType' not found"},
        {"no stream output", [](json& d) { d["Mixora Engine Settings"].erase("Mixer Output Stream"); },
         ZRAVResult::ErrInvalidParameter, "Loading mixer settings failed: "},
        {"output without terminal type", [](json& d) { d["Mixora Engine Settings"]["Mixer Output Local"].erase("outputTerminalType"); },
         ZRAVResult::ErrInvalidParameter, "Loading mixer settings failed: "},
        {"no application settings", [](json& d) { d.erase("Mixora Application Settings"); },
         ZRAVResult::ErrInvalidParameter, "Loading app settings failed: "},
        {"lists of different length", [](json& d) { d["Mixora Engine Settings"]["Mixer Inputs Stream"].erase(9); },
         ZRAVResult::ErrInvalidState, "Settings could not be validated"},
        {"empty lists", [](json& d) {
             // Null lists read as empty and fail validation, not loading.
             d["Mixora Engine Settings"]["Mixer Inputs Stream"] = nullptr;
             d["Mixora Engine Settings"]["Mixer Inputs Local"] = nullptr; },
         ZRAVResult::ErrInvalidState, "Settings could not be validated"},
    };
    for (const auto& c : cases)
    {
        WriteChanged(c.change);
        log.Clear();
        ZRMXSettings document;
        EXPECT_EQ(c.code, document.LoadSettings(path).GetResultCode()) << c.what;
        EXPECT_EQ(1u, log.LinesWith({" ERR ", "ZRMX_Settings::ZRMXSettings::LoadSettings", c.message}).size())
            << c.what;
        EXPECT_FALSE(document.isLoadedCorrectly()) << c.what;
        // For validation failures, loading itself still logs success.
        if (c.code == ZRAVResult::ErrInvalidState)
        {
            EXPECT_EQ(1u, log.LinesWith({" inf ", "Settings successfully loaded."}).size()) << c.what;
        }
    }

    // Text that cannot be parsed gives ErrInvalidFormat. "[]" parses but has no engine member, so
    // it fails one step later with ErrInvalidParameter.
    const struct
    {
        const char* what;
        std::string text;
        int code;
        std::string message;
    } files[] = {
        {"not JSON", "{\"Mixora", ZRAVResult::ErrInvalidFormat, " ERR "},
        {"empty", "", ZRAVResult::ErrInvalidFormat, "Parsing settings file failed: [json.exception.parse_error"},
        {"an array", "[]", ZRAVResult::ErrInvalidParameter, "Loading engine settings failed: "},
    };
    for (const auto& c : files)
    {
        folder.Write("Settings.json", c.text);
        log.Clear();
        ZRMXSettings document;
        EXPECT_EQ(c.code, document.LoadSettings(path).GetResultCode()) << c.what;
        EXPECT_EQ(1u, log.LinesWith({"ZRMX_Settings::ZRMXSettings::LoadSettings", c.message}).size()) << c.what;
    }
}

TEST_F(SettingsDocument, MissingFileLeavesTheDocumentAlone)
{
    // A file that cannot be opened changes nothing, but the document counts as not loaded
    // afterwards.
    ZRMXSettings document = FullDocument();
    EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, document.LoadSettings(folder.File("none.json")).GetResultCode());
    EXPECT_EQ(1u, log.LinesWith({" inf ", "ZRMX_Settings::ZRMXSettings::LoadSettings", "Opening settings file failed"})
                      .size());
    EXPECT_FALSE(document.isLoadedCorrectly());
    EXPECT_EQ(10u, document.GetMixerConfiguration().GetMixerInputsLocal().size());
    EXPECT_TRUE(document.GetMicrophoneSettings() == FullMicrophoneSettings());
    // A folder path cannot be opened as a file either.
    EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, document.LoadSettings(folder.Path()).GetResultCode()) << "a folder";
}

TEST_F(SettingsDocument, LoadingTwiceReadsTheListsOnce)
{
    SavedFullText();
    ZRMXSettings document;
    ASSERT_EQ(ZRAVResult::Ok, document.LoadSettings(path).GetResultCode());
    // The second load replaces the lists instead of appending, so each still holds 10 rather than
    // 20.
    ASSERT_EQ(ZRAVResult::Ok, document.LoadSettings(path).GetResultCode());
    EXPECT_EQ(10u, document.GetMixerConfiguration().GetMixerInputsLocal().size());
    EXPECT_EQ(10u, document.GetMixerConfiguration().GetMixerInputsStream().size());
}

TEST_F(SettingsDocument, MismatchedListsLoadButAreNeverSaved)
{
    WriteChanged(
        [](json& d)
        {
            json& engine = d["Mixora Engine Settings"];
            // This leaves 2 local inputs and 1 stream input, so validation must fail.
            engine["Mixer Inputs Local"] = json::array({engine["Mixer Inputs Local"][0], engine["Mixer Inputs Local"][1]});
            engine["Mixer Inputs Stream"] = json::array({engine["Mixer Inputs Stream"][0]});
        });
    const std::string before = ReadFile(path);
    ZRMXSettings document;
    EXPECT_EQ(ZRAVResult::ErrInvalidState, document.LoadSettings(path).GetResultCode());
    // A failed validation still leaves the lists that were read in the document.
    EXPECT_EQ(2u, document.GetMixerConfiguration().GetMixerInputsLocal().size()) << "the lists were read";
    log.Clear();
    // Saving is refused because the load was not correct. The file keeps its bytes and no ".bak"
    // copy is made.
    EXPECT_EQ(ZRAVResult::ErrInvalidState, document.SaveSettings(path).GetResultCode());
    EXPECT_EQ(1u, log.LinesWith({" ERR ", "Saving settings failed: not loaded correctly before."}).size());
    EXPECT_EQ(before, ReadFile(path));
    EXPECT_FALSE(Exists(path + ".bak"));
}

TEST_F(SettingsDocument, ListsAndBufferSizesReadLeniently)
{
    WriteChanged(
        [](json& d)
        {
            json& engine = d["Mixora Engine Settings"];
            // The frame count is removed and the V2 output size is replaced by the older key. The
            // input size is written as a string.
            engine.erase("Mixer Buffer Frame Count");
            engine.erase("Mixer Output Buffer Size MSec V2");
            engine["Mixer Output Buffer Size MSec"] = 45;
            engine["Mixer Input Buffer Size MSec"] = "10";
            // An object's member values count as the list, in key order.
            json local = json::object();
            json stream = json::object();
            local["b"] = engine["Mixer Inputs Local"][1];
            local["a"] = engine["Mixer Inputs Local"][0];
            stream["1"] = engine["Mixer Inputs Stream"][0];
            stream["2"] = engine["Mixer Inputs Stream"][1];
            engine["Mixer Inputs Local"] = local;
            engine["Mixer Inputs Stream"] = stream;
        });
    ZRMXSettings document;
    ASSERT_EQ(ZRAVResult::Ok, document.LoadSettings(path).GetResultCode());
    const ZRMXMixerConfiguration configuration = document.GetMixerConfiguration();
    // Neither written buffer value is taken: the frame count is 1000 and the sizes are 20 and 60
    // ms.
    EXPECT_EQ(1000, configuration.GetAudioBufferFrameCount());
    EXPECT_EQ(20, configuration.GetAudioBufferSizeInputMSec());
    EXPECT_EQ(60, configuration.GetAudioBufferSizeOutputMSec());
    ASSERT_EQ(2u, configuration.GetMixerInputsLocal().size());
    // nlohmann::json objects keep keys sorted, so "a" (inserted second, holding item 0) comes
    // first. That item is the microphone.
    EXPECT_EQ(ZRMXInputTypeTervaneMicrophone, configuration.GetMixerInputsLocal()[0].GetType());
}

TEST_F(SettingsDocument, FilesWithLineFeedsOnlyAreRead)
{
    // Every CR is stripped, so the file has LF line ends only.
    std::string text = SavedFullText();
    std::string lf;
    for (const char c : text)
        if (c != '\r')
            lf += c;
    folder.Write("Settings.json", lf);
    ZRMXSettings document;
    EXPECT_EQ(ZRAVResult::Ok, document.LoadSettings(path).GetResultCode());
}

TEST_F(SettingsDocument, SaveRefusals)
{
    // A disallowed save answers OkButIncomplete, writes no file and logs nothing, even on a
    // document never loaded.
    ZRMXSettings fresh;
    fresh.setSaveSettingsAllowed(false);
    EXPECT_EQ(ZRAVResult::OkButIncomplete, fresh.SaveSettings(path).GetResultCode());
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(0u, log.Count());

    fresh.setSaveSettingsAllowed(true);
    // Once saving is allowed, a document never loaded is refused.
    EXPECT_EQ(ZRAVResult::ErrInvalidState, fresh.SaveSettings(path).GetResultCode());
    EXPECT_EQ(1u, log.LinesWith({" ERR ", "ZRMX_Settings::ZRMXSettings::SaveSettings",
                                 "Saving settings failed: not loaded correctly before."})
                      .size());

    ZRMXSettings invalid = FullDocument();
    ZRMXMixerConfiguration configuration = invalid.GetMixerConfiguration();
    // One extra local input leaves 11 local against 10 stream inputs, so validation fails before
    // anything is written.
    configuration.AddMixerInputLocal(Channel(1));
    invalid.SetMixerConfiguration(configuration);
    log.Clear();
    EXPECT_EQ(ZRAVResult::ErrInvalidState, invalid.SaveSettings(path).GetResultCode());
    EXPECT_EQ(1u, log.LinesWith({" ERR ", "Saving settings failed: validation failed."}).size());
    EXPECT_EQ(1u, log.LinesWith({" ERR ", "Settings validation failed. (ZRAVResult -7: ErrInvalidState)"}).size())
        << log.Texts().size();
    EXPECT_FALSE(Exists(path));
}

TEST_F(SettingsDocument, ResetKeepsBufferSizesVersionAndFlags)
{
    SavedFullText();
    ZRMXSettings document;
    ASSERT_EQ(ZRAVResult::Ok, document.LoadSettings(path).GetResultCode());
    // Reset clears the mix lists, microphone settings and application settings. The loaded flag,
    // the frame count and the save-allowed flag stay.
    document.setSaveSettingsAllowed(false);
    document.ResetSettings();
    EXPECT_TRUE(document.isLoadedCorrectly());
    EXPECT_TRUE(document.GetMixerConfiguration().GetMixerInputsLocal().empty());
    EXPECT_TRUE(document.GetMixerConfiguration().GetMixerOutputLocal().empty());
    EXPECT_EQ(480, document.GetMixerConfiguration().GetAudioBufferFrameCount());
    EXPECT_TRUE(document.GetMicrophoneSettings() == ZRMXMicrophoneSettings());
    EXPECT_TRUE(document.GetApplicationSettings() == ZRMXApplicationSettings());
    EXPECT_EQ(ZRAVResult::OkButIncomplete, document.SaveSettings(path).GetResultCode()) << "still not allowed";

    // The version read (1) is kept too: it is what the next save writes.
    InstalledQueries installed;
    installed.queries->inputs = {Microphone()};
    installed.queries->outputs = {Headphone(), StreamEndpoint()};
    ASSERT_EQ(ZRAVResult::Ok, document.LoadDefaultSettings().GetResultCode());
    document.setSaveSettingsAllowed(true);
    ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode());
    EXPECT_EQ(1, json::parse(ReadFile(path)).at("Mixora Engine Settings").at("Mixora Settings Version").get<int>());
}

TEST_F(SettingsDocument, UpdateSettingsCopiesEverythingAndAnswersFalse)
{
    // UpdateSettings copies the loaded state and the save-allowed flag along with the settings,
    // yet answers false. Updating from itself answers false too.
    ZRMXSettings source = FullDocument();
    source.setSaveSettingsAllowed(false);
    ZRMXSettings target;
    EXPECT_FALSE(target.UpdateSettings(source));
    EXPECT_TRUE(target.isLoadedCorrectly());
    EXPECT_EQ(ZRAVResult::OkButIncomplete, target.SaveSettings(path).GetResultCode());
    EXPECT_EQ(10u, target.GetMixerConfiguration().GetMixerInputsStream().size());
    EXPECT_TRUE(target.GetApplicationSettings() == FullApplicationSettings());
    EXPECT_FALSE(target.UpdateSettings(target));
}

TEST_F(SettingsDocument, DefaultsFromTheDevicesPresent)
{
    InstalledQueries installed;
    // The microphone starts with its own gain and link state, and the outputs come stream first,
    // to show that defaults replace these values and pick outputs by name.
    ZRMXInputSelector microphone = Microphone();
    microphone.SetMixerNodeGain(0.3);
    microphone.SetLinked(true);
    microphone.SetLinkedDelta(0.2);
    ZRMXOutputSelector headphone = Headphone();
    headphone.SetVolume(0.2);
    installed.queries->inputs = {microphone, Channel(1), Channel(2)};
    installed.queries->outputs = {StreamEndpoint(), headphone};

    ZRMXSettings document;
    ZRMXMicrophoneSettings microphoneSettings;
    microphoneSettings.SetGain(0.7);
    microphoneSettings.SetOutputVolume(0.6);
    microphoneSettings.SetLowCut(true);
    microphoneSettings.SetType(ZRMXMicrophoneTypeModel2);
    // Gain and output volume set here are kept by the defaults; low cut and type are reset.
    document.SetMicrophoneSettings(microphoneSettings);
    ZRMXApplicationSettings applicationSettings;
    applicationSettings.SetCheckForUpdates(false);
    applicationSettings.SetOpenAutomatically(false);
    // Both application flags are turned off here; the defaults turn them back on.
    document.SetApplicationSettings(applicationSettings);

    ASSERT_EQ(ZRAVResult::Ok, document.LoadDefaultSettings().GetResultCode());
    EXPECT_TRUE(document.isLoadedCorrectly());
    // Outputs are asked for by name, the headphone name before the stream name, whatever order the
    // device list has.
    EXPECT_EQ((std::vector<std::string>{"Mixora Headphone", "Mixora Stream"}), installed.queries->askedOutputNames);
    const ZRMXMixerConfiguration configuration = document.GetMixerConfiguration();
    // Only the microphone becomes an input of each mix; the two channels are not added.
    ASSERT_EQ(1u, configuration.GetMixerInputsLocal().size());
    ASSERT_EQ(1u, configuration.GetMixerInputsStream().size());
    const ZRMXInputSelector local = configuration.GetMixerInputsLocal()[0];
    const ZRMXInputSelector stream = configuration.GetMixerInputsStream()[0];
    EXPECT_TRUE(local == microphone);
    // The local mix gets the microphone at 0.5 and muted, and the stream mix at 1.0 and unmuted.
    // Links are cleared, and both output volumes become 1.0.
    EXPECT_EQ(0.5, local.GetMixerNodeGain());
    EXPECT_TRUE(local.GetMixerNodeMute());
    EXPECT_FALSE(local.GetLinked());
    EXPECT_EQ(0.0, local.GetLinkedDelta());
    EXPECT_EQ(1.0, stream.GetMixerNodeGain());
    EXPECT_FALSE(stream.GetMixerNodeMute());
    EXPECT_EQ(1.0, configuration.GetMixerOutputLocal().GetVolume());
    EXPECT_TRUE(configuration.GetMixerOutputLocal() == Headphone());
    EXPECT_EQ(1.0, configuration.GetMixerOutputStream().GetVolume());
    EXPECT_TRUE(configuration.GetMixerOutputStream() == StreamEndpoint());

    // The defaults turn clip guard on, low cut off, set polarization to 0.5 and direct monitor to
    // 1.0, and set type None with a custom name. Gain and output volume keep the values set
    // before.
    const ZRMXMicrophoneSettings defaults = document.GetMicrophoneSettings();
    EXPECT_TRUE(defaults.GetClipGuard());
    EXPECT_FALSE(defaults.GetLowCut());
    EXPECT_EQ(0.5, defaults.GetPolarization());
    EXPECT_EQ(1.0, defaults.GetDirectMonitorVolume());
    EXPECT_EQ(ZRMXMicrophoneTypeNone, defaults.GetType());
    EXPECT_EQ("Tessel Pro", defaults.GetCustomName());
    EXPECT_EQ(0.7, defaults.GetGain());
    EXPECT_EQ(0.6, defaults.GetOutputVolume());
    EXPECT_TRUE(document.GetApplicationSettings().GetCheckForUpdates());
    EXPECT_TRUE(document.GetApplicationSettings().GetOpenAutomatically());
    EXPECT_EQ(1u, log.LinesWith({" inf ", "LoadDefaultSettings (ZRAVResult 1: Ok)"}).size());

    // Version 0 until a file is read.
    ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode());
    EXPECT_EQ(0, json::parse(ReadFile(path)).at("Mixora Engine Settings").at("Mixora Settings Version").get<int>());
}

TEST_F(SettingsDocument, DefaultsNeedBothOutputsAndOneMicrophone)
{
    InstalledQueries installed;
    // outputsStored says whether both outputs were already stored when the step failed. Microphone
    // failures come after the outputs are stored. A missing output stores neither output.
    const struct
    {
        const char* what;
        std::vector<ZRMXInputSelector> inputs;
        std::vector<ZRMXOutputSelector> outputs;
        int code;
        std::vector<std::string> message;
        bool outputsStored;
    } cases[] = {
        {"no microphone", {Channel(1)}, {Headphone(), StreamEndpoint()}, ZRAVResult::ErrNotFound,
         {" wrn ", "ZRMX_Settings::ZRMXSettings::LoadDefaultMicrophoneSettings()", "No microphone found"}, true},
        {"two microphones", {Microphone(), Microphone()}, {Headphone(), StreamEndpoint()}, ZRAVResult::ErrInvalidState,
         {" ERR ", "ZRMX_Settings::ZRMXSettings::LoadDefaultMicrophoneSettings()", "Invalid count of main microphones"},
         true},
        {"no headphone", {Microphone()}, {StreamEndpoint()}, ZRAVResult::ErrNotFound,
         {" wrn ", "ZRMX_Settings::ZRMXSettings::LoadDefaultOutputs()", "No output for monitoring found"}, false},
        {"no stream", {Microphone()}, {Headphone()}, ZRAVResult::ErrNotFound, {" wrn ", "No output for streaming found"}, false},
    };
    for (const auto& c : cases)
    {
        installed.queries->inputs = c.inputs;
        installed.queries->outputs = c.outputs;
        log.Clear();
        ZRMXSettings document;
        EXPECT_EQ(c.code, document.LoadDefaultSettings().GetResultCode()) << c.what;
        EXPECT_EQ(1u, log.LinesWith(c.message).size()) << c.what;
        // Whatever step fails, the overall failure is logged once at error level.
        EXPECT_EQ(1u, log.LinesWith({" ERR ", "LoadDefaultSettings (ZRAVResult"}).size()) << c.what;
        EXPECT_FALSE(document.isLoadedCorrectly()) << c.what;
        EXPECT_TRUE(document.GetMixerConfiguration().GetMixerInputsLocal().empty()) << c.what;
        EXPECT_EQ(c.outputsStored, !document.GetMixerConfiguration().GetMixerOutputLocal().empty()) << c.what;
        EXPECT_EQ(c.outputsStored, !document.GetMixerConfiguration().GetMixerOutputStream().empty()) << c.what;
        // A failed default load leaves the document unsaveable.
        EXPECT_EQ(ZRAVResult::ErrInvalidState, document.SaveSettings(path).GetResultCode()) << c.what;
    }

    // With no device queries installed at all, defaults answer ErrNotFound.
    SetSettingsDeviceQueries(nullptr);
    ZRMXSettings document;
    EXPECT_EQ(ZRAVResult::ErrNotFound, document.LoadDefaultSettings().GetResultCode()) << "no device lists";
}

TEST_F(SettingsDocument, MicrophoneDefaultsPerMix)
{
    const struct
    {
        int mixerType;
        double gain;
        bool mute;
    } cases[] = {{ZRMXMixerTypeLocal, 0.5, true}, {ZRMXMixerTypeStream, 1.0, false}, {3, 0.3, false}};
    for (const auto& c : cases)
    {
        ZRMXInputSelector selector = Microphone();
        selector.SetMixerNodeGain(0.3);
        selector.SetLinked(true);
        selector.SetLinkedDelta(0.1);
        ZRMXSettings::LoadDefaultMicrophoneSettings(selector, static_cast<ZRMXMixerType>(c.mixerType));
        EXPECT_EQ(c.gain, selector.GetMixerNodeGain()) << c.mixerType;
        EXPECT_EQ(c.mute, selector.GetMixerNodeMute()) << c.mixerType;
        EXPECT_FALSE(selector.GetLinked());
        EXPECT_EQ(0.0, selector.GetLinkedDelta());
    }
}

TEST_F(SettingsDocument, VirtualDeviceDefaultsTakeTheDefaultChannels)
{
    InstalledQueries installed;
    // Channels 8 down to 1, then the microphone, form the answered input list.
    for (int n = 8; n >= 1; --n)
        installed.queries->inputs.push_back(Channel(n));
    installed.queries->inputs.push_back(Microphone());
    for (const bool initialised : {true, false})
    {
        // An uninitialised virtual device answers ErrNotFound, but the assertions below show that
        // the lists are filled in both runs.
        installed.queries->virtualDeviceInitialized = initialised;
        installed.queries->askedVirtualDevices.clear();
        TestDocument document;
        EXPECT_EQ(initialised ? ZRAVResult::Ok : ZRAVResult::ErrNotFound,
                  document.LoadDefaultVirtualDeviceSettings().GetResultCode());
        EXPECT_EQ(std::vector<std::string>{"Mixora Mic In"}, installed.queries->askedVirtualDevices);
        const auto local = document.GetMixerConfiguration().GetMixerInputsLocal();
        const auto stream = document.GetMixerConfiguration().GetMixerInputsStream();
        ASSERT_EQ(4u, local.size());
        ASSERT_EQ(4u, stream.size());
        for (size_t i = 0; i < local.size(); ++i)
        {
            // Channels 4 to 1 are taken in the order the list gives them. They get node ids 0 to 3
            // and gain 1.0, and the stream list holds the same inputs.
            EXPECT_TRUE(local[i] == Channel(4 - static_cast<int>(i))) << "in the order answered";
            EXPECT_EQ(static_cast<int>(i), local[i].GetMixerNodeId());
            EXPECT_EQ(1.0, local[i].GetMixerNodeGain());
            EXPECT_TRUE(ZRMXInputSelector::EqualsMixerTypeUnspecifically(local[i], stream[i]));
        }
    }
}

TEST(ZRMXSettingsFolder, FolderIsBelowTheRoamingApplicationData)
{
    TempFolder base;
    struct Override
    {
        // The destructor clears the roaming folder again, so later tests see no override even if
        // an assertion ends this one early.
        explicit Override(const std::string& path) { mixora::sim::SetRoamingAppDataFolder(path); }
        ~Override() { mixora::sim::SetRoamingAppDataFolder(""); }
    } roaming(base.Path());
    // Passing false only computes the path; passing true also creates the folder and returns the
    // same path.
    const std::string folder = GetSettingsFolderPath(false);
    EXPECT_EQ(base.Path() + "/Tervane/Mixora", ZonFileIo_ToSystemPath(folder));
    EXPECT_FALSE(ZonFileIo_IsDirectory(folder));
    EXPECT_EQ(folder, GetSettingsFolderPath(true));
    EXPECT_TRUE(ZonFileIo_IsDirectory(folder));
    EXPECT_EQ(base.Path() + "/Tervane/Mixora/Settings.json",
              ZonFileIo_ToSystemPath(ZonFileIo_JoinPath(folder, kZRMXSettingsFileName)));

    // A document saved to that path is a plain file there.
    const ZRMXSettings document = FullDocument();
    // Saving uses a non-const copy of the const document.
    ZRMXSettings saving = document;
    ASSERT_EQ(ZRAVResult::Ok, saving.SaveSettings(ZonFileIo_JoinPath(folder, kZRMXSettingsFileName)).GetResultCode());
    EXPECT_TRUE(Exists(base.Path() + "/Tervane/Mixora/Settings.json"));
}
