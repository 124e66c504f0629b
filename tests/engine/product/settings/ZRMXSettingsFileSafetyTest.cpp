// Saving never loses the settings file: failed saves keep the old file
// byte for byte, a refused file is kept as "<file>.bak", and a process
// killed while saving leaves a complete file behind.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/SettingsTestSupport.h"

using namespace ZRMX_Settings;
using namespace settingstest;
using nlohmann::json;

namespace
{

// Fixture where each test starts from a valid settings file at path, with its exact bytes kept in
// old. The members are built in declaration order, so folder exists before path is derived from
// it.
class SettingsFileSafety : public ::testing::Test
{
protected:
    // Saving a full document first gives the failure tests a real old file that must survive. The
    // non-empty check keeps later byte comparisons meaningful.
    void SetUp() override
    {
        ZRMXSettings document = FullDocument();
        ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode());
        old = ReadFile(path);
        ASSERT_FALSE(old.empty());
    }

    // A failed save must leave the file byte-identical to old and must not leave a ".tmp" file
    // beside it.
    void ExpectOldFileOnly()
    {
        EXPECT_EQ(old, ReadFile(path));
        EXPECT_FALSE(Exists(path + ".tmp"));
    }

    // A loaded document with a different configuration, ready to save.
    ZRMXSettings ChangedDocument()
    {
        // The document is loaded from path and then its skip version is changed. Its saved bytes
        // therefore differ from old, so a save that wrongly went through would show up in
        // ExpectOldFileOnly.
        ZRMXSettings document;
        EXPECT_EQ(ZRAVResult::Ok, document.LoadSettings(path).GetResultCode());
        ZRMXApplicationSettings application = document.GetApplicationSettings();
        application.SetUpdateSkipVersion("9.9.9");
        document.SetApplicationSettings(application);
        return document;
    }

    // Runs the function in a child process and answers its exit status.
    template <typename Function>
    static int InChild(Function function)
    {
        // The child runs the function and leaves through _exit with its return value, without
        // atexit handlers or test teardown. The parent maps a normal exit to its code and a signal
        // death to 128 plus the signal, so SIGKILL gives 137. Limits and user changes made in the
        // child never reach the test process.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(function());
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    TempFolder folder;
    std::string path = folder.File("Settings.json");
    std::string old;
    // Captures the framework's log lines; tests clear it right before the call whose lines they
    // count.
    FrameworkLogCapture log;
};

} // namespace

// Both non-UTF-8 names must be rejected while the text is built, before any file is opened, so the
// old file and no temporary file remain.
TEST_F(SettingsFileSafety, TextThatIsNotUtf8FailsBeforeTheFileIsTouched)
{
    ZRMXSettings document = ChangedDocument();
    ZRMXMixerConfiguration configuration = document.GetMixerConfiguration();
    std::vector<ZRMXInputSelector> local = configuration.GetMixerInputsLocal();
    std::vector<ZRMXInputSelector> stream = configuration.GetMixerInputsStream();
    // The lists are cleared and rebuilt in their original order with only index 9 renamed. This
    // assumes stream has at least as many entries as local, and at least ten, for the bad name to
    // be added.
    configuration.ResetMixerSettings();
    configuration.SetMixerOutputLocal(Headphone());
    configuration.SetMixerOutputStream(StreamEndpoint());
    for (size_t i = 0; i < local.size(); ++i)
    {
        if (i == 9)
        {
            // The lone byte 0xE9 starts no valid UTF-8 sequence here, because a space-free end of
            // string follows it.
            local[i].SetName("Capture \xE9");
            stream[i].SetName("Capture \xE9");
        }
        configuration.AddMixerInputLocal(local[i]);
        configuration.AddMixerInputStream(stream[i]);
    }
    document.SetMixerConfiguration(configuration);
    // Clearing first means the single ERR line counted below comes from this save alone.
    log.Clear();
    EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, document.SaveSettings(path).GetResultCode());
    EXPECT_EQ(1u, log.LinesWith({" ERR ", "ZRMX_Settings::ZRMXSettings::SaveSettings", "Saving settings failed: ",
                                 "UTF-8"})
                      .size());
    ExpectOldFileOnly();

    // A second route: the bad byte 0xFF never occurs in UTF-8, and here it sits in the microphone
    // settings instead of the mixer inputs.
    ZRMXMicrophoneSettings microphone = FullMicrophoneSettings();
    microphone.SetCustomName("\xFF");
    ZRMXSettings other = ChangedDocument();
    other.SetMicrophoneSettings(microphone);
    EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, other.SaveSettings(path).GetResultCode());
    ExpectOldFileOnly();
}

// A write that fails part-way (here the file-size limit, as a full disk
// would) leaves the old file and no temporary file.
TEST_F(SettingsFileSafety, FailedWriteKeepsTheOldFile)
{
    // In the child, SIGXFSZ is ignored so that going past the 512-byte size limit makes the write
    // fail instead of killing the process. The saved text must be larger than 512 bytes for the
    // limit to be reached. Exit status 0 means the expected error came back.
    ZRMXSettings document = ChangedDocument();
    const int status = InChild(
        [&]()
        {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{512, 512};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return document.SaveSettings(path).GetResultCode() == ZRAVResult::ErrCouldNotOpenFile ? 0 : 1;
        });
    EXPECT_EQ(0, status);
    ExpectOldFileOnly();
}

TEST_F(SettingsFileSafety, UnwritableFolderKeepsTheOldFile)
{
    ZRMXSettings document = ChangedDocument();
    // Mode 0500 leaves the folder readable but stops files from being created in it, so no
    // temporary file can be written there.
    ASSERT_EQ(0, ::chmod(folder.Path().c_str(), 0500));
    // Root writes into any folder: the save then runs as an unprivileged
    // user in a child process.
    const int status = InChild(
        [&]()
        {
            // Status 2 marks a child that could not drop root, separating it from a save that
            // returned the wrong code (status 1).
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                return 2;
            return document.SaveSettings(path).GetResultCode() == ZRAVResult::ErrCouldNotOpenFile ? 0 : 1;
        });
    ::chmod(folder.Path().c_str(), 0700);
    EXPECT_EQ(0, status);
    ExpectOldFileOnly();
}

TEST_F(SettingsFileSafety, PathThatIsAFolderFails)
{
    ZRMXSettings document = ChangedDocument();
    // The target path is itself a directory, so the save must fail and leave no "Folder.json.tmp".
    ASSERT_EQ(0, ::mkdir(folder.File("Folder.json").c_str(), 0700));
    EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, document.SaveSettings(folder.File("Folder.json")).GetResultCode());
    EXPECT_FALSE(Exists(folder.File("Folder.json.tmp")));
}

TEST_F(SettingsFileSafety, FileThatCouldNotBeLoadedIsKeptByTheNextSave)
{
    using Change = std::string (*)(const std::string&);
    // Each case turns the valid old text into a file that loading refuses, together with the code
    // load must return.
    const struct
    {
        const char* what;
        Change change;
        int loadCode;
    } cases[] = {
        {"newer version",
         [](const std::string& text)
         {
             json document = json::parse(text);
             // The version member is set to 2, which load rejects as an invalid format.
             document["Mixora Settings Version"] = 2;
             return document.dump(4);
         },
         ZRAVResult::ErrInvalidFormat},
        {"not JSON", [](const std::string& text) { return text.substr(0, text.size() / 2); },
         ZRAVResult::ErrInvalidFormat},
        {"missing member",
         [](const std::string& text)
         {
             json document = json::parse(text);
             document["Mixora Engine Settings"].erase("Mixer Output Local");
             return document.dump(4);
         },
         ZRAVResult::ErrInvalidParameter},
        {"invalid lists",
         [](const std::string& text)
         {
             json document = json::parse(text);
             // Erasing element 3 from the local inputs array alone is answered with
             // ErrInvalidState.
             document["Mixora Engine Settings"]["Mixer Inputs Local"].erase(3);
             return document.dump(4);
         },
         ZRAVResult::ErrInvalidState},
    };
    // While installed lives, the device queries answer one input and two outputs, so the default
    // settings are built against a known set of devices.
    InstalledQueries installed;
    installed.queries->inputs = {Microphone()};
    installed.queries->outputs = {Headphone(), StreamEndpoint()};
    for (const auto& c : cases)
    {
        const std::string refused = c.change(old);
        folder.Write("Settings.json", refused);
        ::unlink((path + ".bak").c_str());

        // What the engine does with a file it cannot use: reset, defaults,
        // and later a save.
        ZRMXSettings document;
        EXPECT_EQ(c.loadCode, document.LoadSettings(path).GetResultCode()) << c.what;
        document.ResetSettings();
        ASSERT_EQ(ZRAVResult::Ok, document.LoadDefaultSettings().GetResultCode()) << c.what;
        log.Clear();
        ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode()) << c.what;
        // The backup must hold the refused bytes exactly, and the save must log exactly one
        // warning about keeping it.
        EXPECT_EQ(refused, ReadFile(path + ".bak")) << c.what;
        EXPECT_EQ(1u, log.LinesWith({" wrn ", "Kept the settings file that could not be loaded as"}).size()) << c.what;
        ZRMXSettings reread;
        // The new file written over the refused one must load cleanly.
        EXPECT_EQ(ZRAVResult::Ok, reread.LoadSettings(path).GetResultCode()) << c.what;

        // Only the first save keeps it.
        ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode()) << c.what;
        // The second save replaces a file this document wrote itself, so the backup still holds
        // the refused text.
        EXPECT_EQ(refused, ReadFile(path + ".bak")) << c.what;
    }
}

TEST_F(SettingsFileSafety, UnreadableFileIsKeptByTheNextSave)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    // Mode 0200 makes the file write-only, so loading fails to open it, yet the save still keeps
    // it as a backup.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0200));
    InstalledQueries installed;
    installed.queries->inputs = {Microphone()};
    installed.queries->outputs = {Headphone(), StreamEndpoint()};
    ZRMXSettings document;
    EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, document.LoadSettings(path).GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, document.LoadDefaultSettings().GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode());
    // The backup may carry the original's 0200 mode, so it is made readable before its bytes are
    // compared.
    ASSERT_EQ(0, ::chmod((path + ".bak").c_str(), 0600));
    EXPECT_EQ(old, ReadFile(path + ".bak"));
}

TEST_F(SettingsFileSafety, NoBackupWithoutARefusedFile)
{
    // A good file, and no file at all, leave no backup behind.
    ZRMXSettings document = ChangedDocument();
    ASSERT_EQ(ZRAVResult::Ok, document.SaveSettings(path).GetResultCode());
    EXPECT_FALSE(Exists(path + ".bak"));

    InstalledQueries installed;
    installed.queries->inputs = {Microphone()};
    installed.queries->outputs = {Headphone(), StreamEndpoint()};
    const std::string other = folder.File("Other.json");
    ZRMXSettings fresh;
    // Other.json never existed. A missing file counts as not loaded but not as refused, so no
    // backup follows.
    EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, fresh.LoadSettings(other).GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, fresh.LoadDefaultSettings().GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, fresh.SaveSettings(other).GetResultCode());
    EXPECT_FALSE(Exists(other + ".bak"));

    // A refused file that was replaced in the meantime is not the file that
    // was refused: the save does not keep the newer one.
    folder.Write("Settings.json", "not JSON");
    ZRMXSettings refusing;
    EXPECT_EQ(ZRAVResult::ErrInvalidFormat, refusing.LoadSettings(path).GetResultCode());
    // fresh replaces the refused file before refusing saves. The file on disk is then no longer
    // the one refusing rejected, so no backup is made.
    ASSERT_EQ(ZRAVResult::Ok, fresh.SaveSettings(path).GetResultCode()) << "another writer";
    ASSERT_EQ(ZRAVResult::Ok, refusing.LoadDefaultSettings().GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, refusing.SaveSettings(path).GetResultCode());
    EXPECT_FALSE(Exists(path + ".bak"));
}

TEST_F(SettingsFileSafety, KilledWhileSavingLeavesAWholeFile)
{
    // Two documents of different sizes, saved in turn by a child process
    // that is killed at some moment.
    ZRMXSettings first = ChangedDocument();
    ZRMXSettings second = ChangedDocument();
    // A single-input configuration makes the second text a different size from the first.
    ZRMXMixerConfiguration small;
    small.AddMixerInputLocal(Microphone());
    small.AddMixerInputStream(Microphone());
    small.SetMixerOutputLocal(Headphone());
    small.SetMixerOutputStream(StreamEndpoint());
    second.SetMixerConfiguration(small);
    // These saves record the exact bytes each document produces, which are the only results
    // allowed after a kill.
    ASSERT_EQ(ZRAVResult::Ok, first.SaveSettings(path).GetResultCode());
    const std::string firstText = ReadFile(path);
    ASSERT_EQ(ZRAVResult::Ok, second.SaveSettings(path).GetResultCode());
    const std::string secondText = ReadFile(path);
    ASSERT_NE(firstText, secondText);

    for (int round = 0; round < 5; ++round)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            // The child alternates the two documents until it is killed; it is not expected to
            // finish a million saves.
            for (int i = 0; i < 1000000; ++i)
                (i % 2 == 0 ? first : second).SaveSettings(path);
            ::_exit(0);
        }
        // Let it save a number of times; the moment of the kill varies.
        struct stat before;
        ::stat(path.c_str(), &before);
        // Each change of the file's inode counts as one replacement. A round waits for 3 + 2 *
        // round of them (3, 5, 7, 9, 11) or 20 seconds, polling every 200 microseconds, so the
        // kill lands at a different point each time.
        int replaced = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (replaced < 3 + round * 2 && std::chrono::steady_clock::now() < giveUp)
        {
            struct stat now;
            if (::stat(path.c_str(), &now) == 0 && now.st_ino != before.st_ino)
            {
                ++replaced;
                before = now;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string text = ReadFile(path);
        // The file must match one of the two texts exactly, never a mix or a truncation.
        EXPECT_TRUE(text == firstText || text == secondText) << "round " << round << ", " << text.size() << " bytes";
        ZRMXSettings reread;
        EXPECT_EQ(ZRAVResult::Ok, reread.LoadSettings(path).GetResultCode()) << round;
        // This runs after the load above, which is what clears a ".tmp" file the killed save left.
        EXPECT_FALSE(Exists(path + ".tmp")) << "round " << round << ": the start removes what the kill left";
    }
}

TEST_F(SettingsFileSafety, TemporaryFilesThatAKilledSaveLeftAreRemovedByTheNextStartOrSave)
{
    // What a save killed half way leaves beside the file: a partial new
    // file, and a partial copy of a refused file.
    const std::vector<std::string> stale = {path + ".tmp", path + ".bak.tmp"};
    auto leaveStale = [&]
    {
        // Both names sit beside path in the same folder and get half of old, as a half-finished
        // write would.
        for (const char* name : {"Settings.json.tmp", "Settings.json.bak.tmp"})
            folder.Write(name, old.substr(0, old.size() / 2));
    };
    struct Case
    {
        const char* what;
        std::function<void()> run;
    };
    // Cases: loading an existing file, saving, and loading with no settings file at all. The stale
    // files must be removed in each.
    const std::vector<Case> cases = {
        {"start", [&] { EXPECT_EQ(ZRAVResult::Ok, ZRMXSettings().LoadSettings(path).GetResultCode()); }},
        {"save", [&] { EXPECT_EQ(ZRAVResult::Ok, FullDocument().SaveSettings(path).GetResultCode()); }},
        {"start without a settings file",
         [&]
         {
             ::unlink(path.c_str());
             // Stale files are removed even though this load fails for lack of a file.
             EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, ZRMXSettings().LoadSettings(path).GetResultCode());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        leaveStale();
        log.Clear();
        c.run();
        for (const std::string& file : stale)
            EXPECT_FALSE(Exists(file)) << file;
        // Exactly one removal line is expected per stale file.
        EXPECT_EQ(2u, log.LinesWith({"Removed the stale temporary file"}).size());
    }
    // The settings file itself is whole.
    ZRMXSettings reread;
    // The last case deleted the settings file, so load fails until the save below writes a new one
    // that loads.
    EXPECT_EQ(ZRAVResult::ErrCouldNotOpenFile, reread.LoadSettings(path).GetResultCode());
    ASSERT_EQ(ZRAVResult::Ok, FullDocument().SaveSettings(path).GetResultCode());
    EXPECT_EQ(ZRAVResult::Ok, reread.LoadSettings(path).GetResultCode());
}
