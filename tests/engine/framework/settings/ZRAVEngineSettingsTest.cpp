/*
 * Tests the engine settings record: saving it to a JSON file and reading its nested records back,
 * refused and failed saves, which fields equality compares, observer notification through Update,
 * and how the application data folder is found from environment variables. Before each test the
 * fixture points XDG_CONFIG_HOME and HOME at one temporary folder, and a second temporary folder
 * holds the saved files. RecordingObserver collects notifications under a mutex, so a test can
 * wait for a call that arrives on another thread. The last three tests check the FromJSON rules of
 * the selector, relaycast and source records without the fixture.
 */
#include "ZRAVEngineSettings.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "CZonJsonFile.h"
#include "TJSON.h"
#include "ZRAVEngineSettingsObserver.h"
#include "ZonFileIo.h"
#include "support/TempFolder.h"

namespace
{
// Points the user's configuration folder at a temporary folder, so no test
// reads or writes the real home.
class EngineSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp failure leaves the path empty, and the variables below would then point at
        // "/config" and "/" instead of a private folder.
        ASSERT_FALSE(home.Path().empty());
        ::setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
        ::setenv("HOME", home.Path().c_str(), 1);
    }

    // Kept apart from folder, so folders the settings code creates under the home do not mix with
    // the files the save tests inspect.
    TempFolder home;
    TempFolder folder;
};

class RecordingObserver : public ZRAVEngineSettingsObserver
{
public:
    // The settings record may call this on another thread, so each record and the wakeup happen
    // under the same lock that WaitFor and Count take.
    void EngineSettingsChanged(const ZRAVEngineSettings& settings) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
        gains.push_back(settings.liveCommentaryAudioGain);
        changed.notify_all();
    }

    // Waits (generously) until count calls have arrived.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate form rechecks after spurious wakeups and returns true at once if enough
        // calls have already arrived. False after 30 seconds makes the caller's assertion fail.
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return gains.size() >= count; });
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return gains.size();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> threads;
    std::vector<double> gains;
};

TEST_F(EngineSettings, DefaultRecordWritesTheExpectedDocument)
{
    const ZRAVEngineSettings settings;
    const std::string path = folder.File("engine.json");
    ASSERT_EQ(settings.SaveToFile(path).GetResultCode(), ZRAVResult::Ok);
    // Compares byte for byte with a file kept in the source tree, so any change to key order,
    // spacing or a default value shows up here.
    const std::string golden = TempFolder::Read(std::string(MIXORA_SOURCE_DIR) +
                                                "/tests/engine/framework/data/ZRAVEngineSettingsDefault.json");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(TempFolder::Read(path), golden);

    // Read back: the document and each nested record.
    TJSON document;
    ASSERT_TRUE(CZonJsonFile::ImportFromFile(path, document));
    EXPECT_EQ(document.Get("version").GetInt(), 3);
    EXPECT_EQ(document.Get("maxNumberLogFiles").GetInt(), 10);
    EXPECT_TRUE(document.Get("autoDefaultAudioSelection").GetBool());
    EXPECT_EQ(document.Get("encoderVideoScaler").GetInt(), 0);
    EXPECT_EQ(document.Get("sourceVideoScaler").GetInt(), 3);
    EXPECT_EQ(document.Get("processorAdditionalDelayMs").GetInt(), 20);
    EXPECT_EQ(document.Get("createProjectFile").GetInt(), 1);
    EXPECT_TRUE(document.Get("activateLiveCommentaryFeature").GetBool());
    EXPECT_EQ(document.Get("liveCommentaryAudioGain").GetDouble(), 1.0);
    EXPECT_TRUE(document.Get("sources").IsArray());
    EXPECT_EQ(document.Get("sources").GetCount(), 0);
    // The data folder is a runtime value and is left out of the saved document.
    EXPECT_FALSE(document.Has("applicationDataFolder"));

    int32_t level = 0;
    ZRAVSourceSelector primary;
    // Starts from 0 so the comparison below fails if the document leaves out the device type and
    // the default value simply survives.
    primary.sourceDeviceType = 0;
    primary.FromJSON(document.Get("primarySource").ExportString(&level));
    EXPECT_EQ(primary, settings.primarySource);
    ZRAVRelaycastSettings relaycast;
    // Unlike the selector, the relaycast record's FromJSON reports failures, so its success is
    // asserted.
    ASSERT_TRUE(relaycast.FromJSON(document.Get("relaycast").ExportString(&level)).Succeeded());
    EXPECT_EQ(relaycast, settings.relaycast);
}

TEST_F(EngineSettings, ChangedRecordReadsBack)
{
    ZRAVEngineSettings settings;
    settings.primarySource.sourceDeviceType = 13;
    // Backslashes, quotes, a space and non-ASCII bytes check that the path survives JSON escaping
    // unchanged.
    settings.primarySource.sourceDevicePath = "\\\\?\\path \"quoted\" \xC3\xA4";
    settings.micSource.sourceUsageType = 4;
    ZRAVEngineSourceSettings source;
    source.id = "first";
    source.edidMode = 2;
    source.pictureSettings.pictureHue = -5;
    // Both entries share these non-default values and differ only in id, so the loop below also
    // checks that array order is kept.
    source.automaticUSBPipeMode = true;
    settings.sources.push_back(source);
    source.id = "second";
    settings.sources.push_back(source);
    settings.relaycast.enabled = true;
    settings.relaycast.width = 1280;
    settings.activateLiveCommentaryFeature = false;
    settings.liveCommentaryAudioGain = 0.25;

    const std::string path = folder.File("engine.json");
    ASSERT_EQ(settings.SaveToFile(path).GetResultCode(), ZRAVResult::Ok);
    TJSON document;
    ASSERT_TRUE(CZonJsonFile::ImportFromFile(path, document));
    // The default document carries this flag as true. Set to false, the key is left out entirely.
    EXPECT_FALSE(document.Has("activateLiveCommentaryFeature"));
    EXPECT_EQ(document.Get("liveCommentaryAudioGain").GetDouble(), 0.25);

    int32_t level = 0;
    ZRAVSourceSelector primary;
    primary.FromJSON(document.Get("primarySource").ExportString(&level));
    EXPECT_EQ(primary, settings.primarySource);
    ZRAVSourceSelector mic;
    mic.FromJSON(document.Get("micSource").ExportString(&level));
    EXPECT_EQ(mic, settings.micSource);
    const TJSON sources = document.Get("sources");
    ASSERT_EQ(sources.GetCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        ZRAVEngineSourceSettings read;
        EXPECT_TRUE(read.FromJSON(sources.GetAt(i).ExportString(&level)).Succeeded());
        // The index is streamed so that a failure names the entry that differs.
        EXPECT_EQ(read, settings.sources[static_cast<size_t>(i)]) << i;
    }
    ZRAVRelaycastSettings relaycast;
    relaycast.FromJSON(document.Get("relaycast").ExportString(&level));
    EXPECT_EQ(relaycast, settings.relaycast);
}

TEST_F(EngineSettings, SaveRefusals)
{
    const ZRAVEngineSettings settings;
    // Each of these paths gives ErrNoData: an empty path, a file whose parent folder is absent,
    // the folder itself, and a name containing a raw 0xFF byte.
    EXPECT_EQ(settings.SaveToFile("").GetResultCode(), ZRAVResult::ErrNoData);
    EXPECT_EQ(settings.SaveToFile(folder.File("missing/engine.json")).GetResultCode(), ZRAVResult::ErrNoData);
    EXPECT_EQ(settings.SaveToFile(folder.Path()).GetResultCode(), ZRAVResult::ErrNoData);
    EXPECT_EQ(settings.SaveToFile(folder.File("bad\xFF.json")).GetResultCode(), ZRAVResult::ErrNoData);
    // The refused save does not create the missing parent folder.
    EXPECT_FALSE(ZonFileIo_IsFile(folder.File("missing/engine.json")));
}

TEST_F(EngineSettings, FailedSaveKeepsTheOldFile)
{
    const std::string path = folder.File("engine.json");
    ZRAVEngineSettings settings;
    ASSERT_EQ(settings.SaveToFile(path).GetResultCode(), ZRAVResult::Ok);
    const std::string before = TempFolder::Read(path);
    // A folder that cannot take the temporary file beside the old one.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0500), 0);
    settings.maxNumberLogFiles = 3;
    // The result is only checked after write permission is restored, so a failing assertion cannot
    // leave a folder that the TempFolder destructor is unable to empty.
    const ZRAVResult result = settings.SaveToFile(path);
    ::chmod(folder.Path().c_str(), 0700);
    // The superuser ignores the folder mode, so the save could succeed. The skip comes after the
    // restore for the same reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    EXPECT_EQ(result.GetResultCode(), ZRAVResult::ErrNoData);
    // The file must still hold exactly what the first save wrote.
    EXPECT_EQ(TempFolder::Read(path), before);
}

TEST_F(EngineSettings, ComparisonLeavesOutTwoFlags)
{
    // Each entry sets one compared field to a value that differs from the default; a value equal
    // to the default would make the EXPECT_FALSE below fail even though comparison works. The
    // label goes into the failure message.
    const std::vector<std::pair<const char*, std::function<void(ZRAVEngineSettings&)>>> compared = {
        {"applicationDataFolder", [](ZRAVEngineSettings& s) { s.applicationDataFolder += "x"; }},
        {"primarySource", [](ZRAVEngineSettings& s) { s.primarySource.sourceDevicePath = "p"; }},
        {"micSource", [](ZRAVEngineSettings& s) { s.micSource.sourceUsageType = 2; }},
        {"sources", [](ZRAVEngineSettings& s) { s.sources.emplace_back(); }},
        {"maxNumberLogFiles", [](ZRAVEngineSettings& s) { s.maxNumberLogFiles = 11; }},
        {"enableAudioProcessing", [](ZRAVEngineSettings& s) { s.enableAudioProcessing = false; }},
        {"audioMute", [](ZRAVEngineSettings& s) { s.audioMute = true; }},
        {"autoDefaultAudioSelection", [](ZRAVEngineSettings& s) { s.autoDefaultAudioSelection = false; }},
        {"previewPageSelected", [](ZRAVEngineSettings& s) { s.previewPageSelected = false; }},
        {"relaycast.enabled", [](ZRAVEngineSettings& s) { s.relaycast.enabled = true; }},
        {"relaycast.width", [](ZRAVEngineSettings& s) { s.relaycast.width = 1; }},
        {"relaycast.height", [](ZRAVEngineSettings& s) { s.relaycast.height = 1; }},
        {"relaycast.maxFramerateFps", [](ZRAVEngineSettings& s) { s.relaycast.maxFramerateFps = 30.0; }},
        {"relaycast.useGPUConversion", [](ZRAVEngineSettings& s) { s.relaycast.useGPUConversion = false; }},
        {"encoderVideoScaler", [](ZRAVEngineSettings& s) { s.encoderVideoScaler = 1; }},
        {"sourceVideoScaler", [](ZRAVEngineSettings& s) { s.sourceVideoScaler = 1; }},
        {"processorAdditionalDelayMs", [](ZRAVEngineSettings& s) { s.processorAdditionalDelayMs = 0; }},
        {"processorJitterCompensation", [](ZRAVEngineSettings& s) { s.processorJitterCompensation = false; }},
        {"activateNewLibraryStructure", [](ZRAVEngineSettings& s) { s.activateNewLibraryStructure = false; }},
        {"createProjectFile", [](ZRAVEngineSettings& s) { s.createProjectFile = 0; }},
        {"isLiveCommentaryActivated", [](ZRAVEngineSettings& s) { s.isLiveCommentaryActivated = true; }},
        {"liveCommentaryEnableMonitoring", [](ZRAVEngineSettings& s) { s.liveCommentaryEnableMonitoring = true; }},
        {"liveCommentaryForceMono", [](ZRAVEngineSettings& s) { s.liveCommentaryForceMono = true; }},
        {"liveCommentaryAudioGain", [](ZRAVEngineSettings& s) { s.liveCommentaryAudioGain = 0.5; }},
    };
    const ZRAVEngineSettings reference;
    for (const auto& change : compared)
    {
        ZRAVEngineSettings changed;
        change.second(changed);
        EXPECT_FALSE(changed == reference) << change.first;
    }

    // Source entries compare field by field, picture values included.
    ZRAVEngineSettings a;
    ZRAVEngineSettings b;
    // Two default-built source entries compare equal, and changing one picture value inside one
    // entry makes the records unequal.
    a.sources.emplace_back();
    b.sources.emplace_back();
    EXPECT_TRUE(a == b);
    b.sources[0].pictureSettings.pictureContrast = 1;
    EXPECT_FALSE(a == b);

    // autoRestartAudio and activateLiveCommentaryFeature are not part of operator==, so changing
    // both still compares equal to a default record.
    ZRAVEngineSettings uncompared;
    uncompared.autoRestartAudio = true;
    uncompared.activateLiveCommentaryFeature = false;
    EXPECT_TRUE(uncompared == reference);
}

TEST_F(EngineSettings, UpdateNotifiesOnlyOnChange)
{
    ZRAVEngineSettings live;
    auto observer = std::make_shared<RecordingObserver>();
    live.AddObserver(observer);

    // Update returns false when every compared field matches. The second argument false requests
    // notification on the calling thread.
    EXPECT_FALSE(live.Update(ZRAVEngineSettings(), false));
    ZRAVEngineSettings restartOnly;
    restartOnly.autoRestartAudio = true;
    // A change only in an uncompared field counts as no change, and that field is not copied
    // either.
    EXPECT_FALSE(live.Update(restartOnly, false));
    EXPECT_FALSE(live.autoRestartAudio);
    EXPECT_EQ(observer->Count(), 0u);

    ZRAVEngineSettings changed;
    changed.liveCommentaryAudioGain = 0.5;
    changed.autoRestartAudio = true;
    // Once a compared field differs, Update also copies the uncompared flag and notifies the
    // observer once, on this thread.
    EXPECT_TRUE(live.Update(changed, false));
    EXPECT_TRUE(live.autoRestartAudio);
    ASSERT_EQ(observer->Count(), 1u);
    EXPECT_EQ(observer->threads[0], std::this_thread::get_id());
    EXPECT_EQ(observer->gains[0], 0.5);

    // Copies carry no observers.
    ZRAVEngineSettings copy(live);
    // The copy holds equal values, but its Update reaches no observer.
    EXPECT_TRUE(copy == live);
    ZRAVEngineSettings other;
    other.liveCommentaryAudioGain = 2.0;
    EXPECT_TRUE(copy.Update(other, false));
    EXPECT_EQ(observer->Count(), 1u);

    // Live still holds gain 0.5 and other has 2.0, so Update reports a change, but the removed
    // observer is not told.
    live.RemoveObserver(observer);
    EXPECT_TRUE(live.Update(other, false));
    EXPECT_EQ(observer->Count(), 1u);
}

TEST_F(EngineSettings, AsyncNotificationRunsOnItsOwnThreadAndOutlivesTheRecord)
{
    // The shared pointer keeps the observer alive after the record is destroyed, while the
    // asynchronous notification may still call it.
    auto observer = std::make_shared<RecordingObserver>();
    {
        ZRAVEngineSettings live;
        live.AddObserver(observer);
        ZRAVEngineSettings changed;
        changed.liveCommentaryAudioGain = 0.75;
        // true requests notification on a separate thread. The return value still reports the
        // change.
        EXPECT_TRUE(live.Update(changed, true));
        // The record goes before (or while) the thread tells the observer.
    }
    ASSERT_TRUE(observer->WaitFor(1));
    // Holds the observer's lock while reading the vectors that the notifying thread wrote.
    std::lock_guard<std::mutex> lock(observer->mutex);
    EXPECT_NE(observer->threads[0], std::this_thread::get_id());
    EXPECT_EQ(observer->gains[0], 0.75);
}

TEST_F(EngineSettings, ApplicationDataFolder)
{
    // Sets the names that build the folder path and the identifier checked at the end.
    ZRAVEngineSettings::SetApplicationNames("Mixora", "Mixora", "Mixora");
    const std::string config = home.Path() + "/config";
    // With false the path is only computed (config folder, then a fixed vendor folder, then the
    // application folder) and nothing is created on disk.
    EXPECT_EQ(ZRAVEngineSettings::GetApplicationDataFolder(false),
              ZonFileIo_JoinPath(ZonFileIo_JoinPath(config, "Tervane"), "Mixora"));
    EXPECT_FALSE(ZonFileIo_IsDirectory(config));
    // The default constructor fills applicationDataFolder with the same path and also creates
    // nothing.
    EXPECT_EQ(ZRAVEngineSettings().applicationDataFolder, ZRAVEngineSettings::GetApplicationDataFolder(false));
    EXPECT_FALSE(ZonFileIo_IsDirectory(config));

    // With true the nested folders are created, including the config folder itself.
    const std::string created = ZRAVEngineSettings::GetApplicationDataFolder(true);
    EXPECT_TRUE(ZonFileIo_IsDirectory(created));
    EXPECT_TRUE(ZonFileIo_IsDirectory(config + "/Tervane/Mixora"));

    // A relative XDG_CONFIG_HOME is not used; HOME/.config is.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    // A relative XDG_CONFIG_HOME and an unset one both fall back to HOME/.config.
    EXPECT_EQ(ZRAVEngineSettings::GetApplicationDataFolder(false),
              ZonFileIo_JoinPath(ZonFileIo_JoinPath(home.Path() + "/.config", "Tervane"), "Mixora"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ZRAVEngineSettings::GetApplicationDataFolder(false),
              ZonFileIo_JoinPath(ZonFileIo_JoinPath(home.Path() + "/.config", "Tervane"), "Mixora"));
    EXPECT_EQ(ZRAVEngineSettings::GetApplicationIdentifier(), "Mixora");
}

TEST(ZRAVSourceSelector, FromJSONKeepsWhatIsMissingOrNegative)
{
    // The expected values show a default type of 9 and usage of 1. Each case starts from a path of
    // "old". FromJSON reports Ok every time: a negative or null type, a missing key, or text that
    // is invalid or empty leaves that field as it was, while an empty path string is taken.
    const struct
    {
        const char* text;
        int32_t type;
        int32_t usage;
        const char* path;
    } cases[] = {
        {R"({"sourceDeviceType": -1, "sourceDevicePath": "x"})", 9, 1, "x"},
        {R"({"sourceDeviceType": 4})", 4, 1, "old"},
        {R"({"sourceUsageType": 0, "sourceDeviceType": null})", 9, 0, "old"},
        {R"({"sourceDeviceType": 13, "sourceUsageType": 2, "sourceDevicePath": ""})", 13, 2, ""},
        {"not json", 9, 1, "old"},
        {"", 9, 1, "old"},
    };
    for (const auto& c : cases)
    {
        ZRAVSourceSelector selector;
        selector.sourceDevicePath = "old";
        EXPECT_EQ(selector.FromJSON(c.text).GetResultCode(), ZRAVResult::Ok) << c.text;
        EXPECT_EQ(selector.sourceDeviceType, c.type) << c.text;
        EXPECT_EQ(selector.sourceUsageType, c.usage) << c.text;
        EXPECT_EQ(selector.sourceDevicePath, c.path) << c.text;
    }

    ZRAVSourceSelector written;
    written.sourceDeviceType = 13;
    written.sourceDevicePath = "path";
    ZRAVSourceSelector read;
    // A selector written by ToJSON reads back equal.
    read.FromJSON(written.ToJSON());
    EXPECT_EQ(read, written);
}

TEST(ZRAVRelaycastSettings, FromJSONReplacesEveryField)
{
    // Each case starts with width 1 but expects 1920 when no width is read, so FromJSON first
    // resets every field to its default. Values of the wrong JSON type keep the default: width
    // given as 1280.0, maxResolution given as an array, useGPUConversion given as a string. 59.94
    // comes back as the nearest single-precision value, and 4294967295 comes back as -1 in the
    // 32-bit width. An empty object and an array both give Ok with all defaults, including enabled
    // true.
    const struct
    {
        const char* text;
        bool enabled;
        int32_t width;
        int32_t height;
        double rate;
        bool gpu;
    } cases[] = {
        {"{}", true, 1920, 1080, 60.0, true},
        {R"({"maxResolution": {"width": 1280.0, "height": 720}})", true, 1920, 720, 60.0, true},
        {R"({"maxResolution": [1280, 720], "maxFramerateFps": 59.94})", true, 1920, 1080, 59.939998626708984, true},
        {R"({"maxFramerateFps": 30, "enabled": false, "useGPUConversion": "no"})", false, 1920, 1080, 30.0, true},
        {R"({"maxResolution": {"width": 4294967295}})", true, -1, 1080, 60.0, true},
        {"[]", true, 1920, 1080, 60.0, true},
    };
    for (const auto& c : cases)
    {
        ZRAVRelaycastSettings settings;
        settings.width = 1;
        EXPECT_EQ(settings.FromJSON(c.text).GetResultCode(), ZRAVResult::Ok) << c.text;
        EXPECT_EQ(settings.enabled, c.enabled) << c.text;
        EXPECT_EQ(settings.width, c.width) << c.text;
        EXPECT_EQ(settings.height, c.height) << c.text;
        EXPECT_EQ(settings.maxFramerateFps, c.rate) << c.text;
        EXPECT_EQ(settings.useGPUConversion, c.gpu) << c.text;
    }

    ZRAVRelaycastSettings unchanged;
    unchanged.width = 640;
    // Text that does not parse gives ErrInvalidParameter and leaves the earlier width of 640 in
    // place.
    EXPECT_EQ(unchanged.FromJSON("{not json").GetResultCode(), ZRAVResult::ErrInvalidParameter);
    EXPECT_EQ(unchanged.width, 640);

    ZRAVRelaycastSettings written;
    written.enabled = true;
    written.width = 1280;
    written.height = 720;
    written.maxFramerateFps = 30.0;
    written.useGPUConversion = false;
    ZRAVRelaycastSettings read;
    // Round trip with every field set away from the value an empty document produces.
    ASSERT_TRUE(read.FromJSON(written.ToJSON()).Succeeded());
    EXPECT_EQ(read, written);
}

TEST(ZRAVEngineSourceSettings, FromJSONNeverFails)
{
    // Unlike the relaycast record, this FromJSON merges into the existing values. Unreadable text
    // and a pictureSettings that is not an object are ignored with Ok, and a partial
    // pictureSettings object updates only the keys it holds, so hue stays 3.
    ZRAVEngineSourceSettings settings;
    settings.id = "kept";
    settings.pictureSettings.pictureHue = 3;
    EXPECT_EQ(settings.FromJSON("not json at all").GetResultCode(), ZRAVResult::Ok);
    EXPECT_EQ(settings.id, "kept");
    EXPECT_EQ(settings.FromJSON(R"({"edidMode": 4, "pictureSettings": 7})").GetResultCode(), ZRAVResult::Ok);
    EXPECT_EQ(settings.edidMode, 4);
    EXPECT_EQ(settings.pictureSettings.pictureHue, 3);
    EXPECT_EQ(settings.FromJSON(R"({"pictureSettings": {"pictureBrightness": -2}})").GetResultCode(), ZRAVResult::Ok);
    EXPECT_EQ(settings.pictureSettings.pictureBrightness, -2);
    EXPECT_EQ(settings.pictureSettings.pictureHue, 3);
}
} // namespace
