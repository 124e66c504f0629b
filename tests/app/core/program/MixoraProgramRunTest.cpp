// The program as a process on the simulated machine, seen from outside: its
// log file, the simulated machine's run journal (crosspoints the driver
// received, elevation requests, settings written to the microphone), its
// settings store and its files.

#include "SimScenario.h"
#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"
#include "support/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using programtest::kProcessWaitMs;
using programtest::ProgramSandbox;
using programtest::WaitUntil;

const QString kStarted = QStringLiteral("Start Mixora App -> Version: ");

bool WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The byte of the microphone's settings memory that switches all its lights
// off, from a journal line "settings <hex>"; -1 for other lines.
int LightsOffByte(const QString& line)
{
    static const QString prefix = QStringLiteral("settings ");
    constexpr int kLightsOffIndex = 13;
    if (!line.startsWith(prefix) || line.size() < prefix.size() + 2 * (kLightsOffIndex + 1))
        return -1;
    bool ok = false;
    const int value = line.mid(prefix.size() + 2 * kLightsOffIndex, 2).toInt(&ok, 16);
    return ok ? value : -1;
}

// Whether, after the journal line `marker`, a settings write set the lights
// byte to `value`.
bool LightsSetAfter(const QStringList& journal, const QString& marker, int value)
{
    const int from = journal.indexOf(marker);
    if (from < 0)
        return false;
    for (int i = from + 1; i < journal.size(); ++i)
        if (LightsOffByte(journal[i]) == value)
            return true;
    return false;
}

class MixoraProgramRun : public programtest::ProgramProcessFixture
{
protected:
    // Starts the running instance and waits until it has started up.
    void StartFirst(const QStringList& arguments)
    {
        mSandbox.Start(mFirst, arguments);
        ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
        ASSERT_TRUE(mSandbox.WaitListening(mFirst)) << "the first start never listened on its IPC port";
        ASSERT_TRUE(WaitUntil([this] { return mSandbox.Log().contains(kStarted); }))
            << "no start line in " << mSandbox.LogFile().toStdString();
    }

    int JournalCount(const QRegularExpression& pattern) const
    {
        int count = 0;
        for (const QString& line : mSandbox.Journal())
            count += pattern.match(line).hasMatch() ? 1 : 0;
        return count;
    }
};

TEST_F(MixoraProgramRun, StartUpLogsToItsFileConfiguresBothMixesShowsTheTrayAndListens)
{
    // The working folder is the sandbox, so that a log file made under a
    // wrong name would show up there.
    mFirst.setWorkingDirectory(mSandbox.Root());
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));

    const QString log = mSandbox.Log();
    // The program's own lines and the engine's, in the one file.
    // The Qt the program was built with, whichever it is.
    EXPECT_TRUE(log.contains(QStringLiteral("Compiled with Qt " QT_VERSION_STR " ; SSL: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("LoadSettings (ZRAVResult"))) << "no engine line in the log";
    EXPECT_TRUE(log.contains(QStringLiteral("Configuring mixer (MixerLayout)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Tray icon shown")));
    EXPECT_TRUE(log.contains(QStringLiteral("Main window shown")));
    for (const QString& entry : QDir(mSandbox.Root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        EXPECT_FALSE(entry.contains(QLatin1Char('\\'))) << "stray file " << entry.toStdString();

    // Both mixes reached the driver: the monitor mix on the headphones
    // (output type 5), the stream mix on the stream channels 0 and 1 of
    // output type 6.
    EXPECT_GT(JournalCount(QRegularExpression(QStringLiteral("^crosspoint \\d+\\.\\d+ 5\\.[01] -?\\d+$"))), 0);
    EXPECT_GT(JournalCount(QRegularExpression(QStringLiteral("^crosspoint \\d+\\.\\d+ 6\\.[01] -?\\d+$"))), 0);

    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0);
}

// The running program's own channel table holds its channels, in their
// order, and nothing else: every unit that logs shares one of them, whatever
// it is linked with. The table is read through the scripted input.
TEST_F(MixoraProgramRun, TheProgramRegistersExactlyItsChannelsInOrder)
{
    const QString user = mSandbox.RootPath(QStringLiteral("user"));
    ASSERT_EQ(::mkfifo(user.toUtf8().constData(), 0600), 0);
    mSandbox.Environment().insert("MIXORA_USER_INPUT", user);
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    // The program reads the channel for reading and writing: opening it for
    // writing alone does not block.
    const int channel = ::open(user.toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(channel, 0);
    const std::string act = "log channels\n";
    EXPECT_EQ(::write(channel, act.data(), act.size()), static_cast<ssize_t>(act.size()));
    ::close(channel);
    const QRegularExpression end(QStringLiteral("log channels: (\\d+)"));
    ASSERT_TRUE(WaitUntil([&] { return end.match(mSandbox.Log()).hasMatch(); })) << "the table was not logged";

    const std::vector<std::string> channels = {
        "ZRMXChannelListModel",
        "ZRMXChannelListViewModel",
        "ZRMXChannelListView",
        "MainModel",
        "PreferencesModel",
        "ZRMXMixerConfigurationService",
        "ZRMXWebsocketServer",
        "ZRMXWebsocketServerEventManager",
        "ZRMXTervaneMicHardwareSettingsReader",
        "ZRMXUpdateManager",
        "ZRMXDeleteSettingsService",
        "ZRMXInputMixerSelectionViewModel",
        "MainViewModel",
        "InputMixerView",
        "MainWindow",
        "ZRMXAudioDevicePopup",
        "main",
        "TervaneHelper",
        "ZRQTSWUpdateDialog",
        "ZRQTSWUpdateDownloader",
        "ZRQTCodesignHelper",
        "ZRQTCodesignHelperWinImp",
        "PortableLibrary",
        "CZonThread",
        "ZRAVManager",
    };
    ASSERT_EQ(25u, channels.size());
    std::vector<std::string> logged;
    const QRegularExpression entry(QStringLiteral("log channel (\\d+) (\\S+)$"));
    for (const QString& line : mSandbox.Log().split(QLatin1Char('\n')))
    {
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch())
            continue;
        EXPECT_EQ(static_cast<int>(logged.size()), match.captured(1).toInt()) << line.toStdString();
        logged.push_back(match.captured(2).toStdString());
    }
    EXPECT_EQ(channels, logged);
    EXPECT_EQ(std::to_string(channels.size()), end.match(mSandbox.Log()).captured(1).toStdString());

    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0);
}

TEST_F(MixoraProgramRun, StartUpTakesTheLanguageFromTheEngineSettings)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    ASSERT_EQ(mSandbox.CloseAll(mFirst), 0);
    QFile settingsFile(mSandbox.SettingsFile());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    QJsonObject settings = QJsonDocument::fromJson(settingsFile.readAll()).object();
    settingsFile.close();
    QJsonObject application = settings["Mixora Application Settings"].toObject();
    ASSERT_TRUE(application.contains("Application Localization Language"));
    application["Application Localization Language"] = "fr";
    settings["Mixora Application Settings"] = application;
    ASSERT_TRUE(WriteText(mSandbox.SettingsFile(), QJsonDocument(settings).toJson()));

    // No French translation lies beside the program: its absence is logged
    // under the language's name.
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    EXPECT_TRUE(mSandbox.Log().contains(QStringLiteral("Could not load the 'fr' localization")));
    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0);
}

TEST_F(MixoraProgramRun, SecondStartRaisesTheFirstWindowAndEndsWithZero)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    EXPECT_FALSE(mSandbox.Log().contains(QStringLiteral("Main window opened and raised")));

    EXPECT_EQ(mSandbox.Run({}), 0);
    EXPECT_TRUE(WaitUntil([this] { return mSandbox.Log().contains(QStringLiteral("Main window opened and raised")); }))
        << "the first start did not bring its window to the front";
    const QString log = mSandbox.Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Bring other instance to front")));
    // The second start became no instance of its own.
    EXPECT_EQ(log.count(kStarted), 1);
    EXPECT_EQ(mFirst.state(), QProcess::Running);

    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0);
}

TEST_F(MixoraProgramRun, RunInBackgroundKeepsTheWindowHiddenUntilASecondStartOpensIt)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst({QStringLiteral("-runinbk")}));
    {
        const QString log = mSandbox.Log();
        EXPECT_TRUE(log.contains(QStringLiteral("Tray icon shown")));
        EXPECT_FALSE(log.contains(QStringLiteral("Main window shown")));
        EXPECT_FALSE(log.contains(QStringLiteral("Main window opened and raised")));
    }

    // The view model and its window exist: a second start opens it.
    EXPECT_EQ(mSandbox.Run({}), 0);
    EXPECT_TRUE(WaitUntil([this] { return mSandbox.Log().contains(QStringLiteral("Main window opened and raised")); }));

    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0);
}

// A first start (no settings file: the first-start wizard comes) with start
// with login on by default: the program keeps it in the simulated machine's
// registry and writes nothing into the desktop's autostart folders of the
// host.
TEST_F(MixoraProgramRun, AFirstStartWritesNoHostAutostartEntry)
{
    ASSERT_TRUE(QFile::remove(mSandbox.SettingsFile()));
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    ASSERT_TRUE(WaitUntil(
        [this]
        {
            return mSandbox.Log().contains(
                QStringLiteral("Updating overlay: virtual devices initialized and main model loaded correctly"));
        }))
        << "the first start never came to its wizard";
    const QProcessEnvironment& environment = mSandbox.Environment();
    const QStringList folders = {
        environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/autostart"),
        environment.value(QStringLiteral("HOME")) + QStringLiteral("/.config/autostart"),
    };
    for (const QString& folder : folders)
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    // Nor when it quits in the middle of the wizard.
    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0);
    for (const QString& folder : folders)
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
}

TEST_F(MixoraProgramRun, TestModeIsStoredClearedByTheNextStartAndNeverElevates)
{
    const QRegularExpression elevation(QStringLiteral("^ShellExecuteExW runas "));

    ASSERT_NO_FATAL_FAILURE(StartFirst({QStringLiteral("-test_mode")}));
    ASSERT_EQ(mSandbox.CloseAll(mFirst), 0);
    EXPECT_EQ(programtest::IniValue(mSandbox.StoreFile(), QStringLiteral("testMode")), QStringLiteral("true"));
    EXPECT_EQ(JournalCount(elevation), 0) << "a test-mode start asked for elevation";

    // The simulated user has no administrator rights: an ordinary start asks
    // (and is declined), and stores false again.
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    ASSERT_EQ(mSandbox.CloseAll(mFirst), 0);
    EXPECT_EQ(programtest::IniValue(mSandbox.StoreFile(), QStringLiteral("testMode")), QStringLiteral("false"));
    EXPECT_EQ(JournalCount(QRegularExpression(QStringLiteral("^ShellExecuteExW runas declined$"))), 1);
}

TEST_F(MixoraProgramRun, GrantedElevationEndsTheStartWithZeroWithoutSaving)
{
    QJsonObject scenario =
        QJsonDocument::fromJson(QByteArray::fromStdString(mixora::sim::DefaultScenarioText())).object();
    ASSERT_FALSE(scenario.isEmpty());
    scenario["elevationAccepted"] = true;
    const QString scenarioFile = mSandbox.RootPath(QStringLiteral("elevation.json"));
    ASSERT_TRUE(WriteText(scenarioFile, QJsonDocument(scenario).toJson()));
    mSandbox.Environment().insert("MIXORA_SIMULATION", scenarioFile);
    // Without the file, any save of the replaced start would show.
    ASSERT_TRUE(QFile::remove(mSandbox.SettingsFile()));

    EXPECT_EQ(mSandbox.Run({}), 0);
    EXPECT_EQ(JournalCount(QRegularExpression(QStringLiteral("^ShellExecuteExW runas accepted$"))), 1);
    EXPECT_FALSE(mSandbox.Log().contains(kStarted));
    EXPECT_FALSE(mSandbox.Log().contains(QStringLiteral("Configuring mixer")));
    EXPECT_FALSE(QFile::exists(mSandbox.SettingsFile())) << "the replaced start saved its settings";
}

TEST_F(MixoraProgramRun, UninstallMovesLogsAndSettingsIntoBackupOnlyWhenAskedToDelete)
{
    const QByteArray logText = "an earlier run\n";
    const QByteArray settingsText = "{ \"Mixora Application Settings\": {} }\n";
    const struct
    {
        const char* answer; // the message box's answer
        bool moved;
    } cases[] = {
        {"No", true},   // "Delete Settings"
        {"Yes", false}, // "Keep Settings"
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(QDir(mSandbox.AppData()).removeRecursively());
        ASSERT_TRUE(WriteText(mSandbox.AppData(QStringLiteral("logs/Mixora0.log")), logText));
        ASSERT_TRUE(WriteText(mSandbox.SettingsFile(), settingsText));
        mSandbox.Environment().insert("MIXORA_MESSAGE_BOX_ANSWERS", QString::fromLatin1(c.answer));

        EXPECT_EQ(mSandbox.Run({QStringLiteral("-uninstall")}), 0);

        const QString kept = c.moved ? QStringLiteral("Backup/") : QString();
        EXPECT_EQ(programtest::ReadText(mSandbox.AppData(kept + QStringLiteral("logs/Mixora0.log"))).toUtf8(), logText);
        EXPECT_EQ(programtest::ReadText(mSandbox.AppData(kept + QStringLiteral("Settings.json"))).toUtf8(),
                  settingsText);
        EXPECT_EQ(QFile::exists(mSandbox.AppData(QStringLiteral("Backup"))), c.moved);
        if (c.moved)
        {
            EXPECT_FALSE(QFile::exists(mSandbox.AppData(QStringLiteral("logs"))));
            EXPECT_FALSE(QFile::exists(mSandbox.SettingsFile()));
        }
    }
    // The user interface and the engine never started.
    EXPECT_EQ(JournalCount(QRegularExpression(QStringLiteral("^crosspoint "))), 0);
}

TEST_F(MixoraProgramRun, SuspendStopsMixingAndTurnsTheLightsOffResumeTurnsThemOn)
{
    const QString control = mSandbox.RootPath(QStringLiteral("control"));
    ASSERT_EQ(::mkfifo(control.toUtf8().constData(), 0600), 0);
    mSandbox.Environment().insert("MIXORA_SIMULATION_CONTROL", control);
    ASSERT_NO_FATAL_FAILURE(StartFirst({}));
    ASSERT_TRUE(WaitUntil([this] { return mSandbox.Log().contains(QStringLiteral("start level metering")); }));

    // The program reads the channel for reading and writing: opening it for
    // writing alone does not block.
    const int channel = ::open(control.toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(channel, 0);
    auto send = [channel](const char* command)
    {
        const std::string line = std::string(command) + "\n";
        return ::write(channel, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    const QString stopped = QStringLiteral("Stopping mixer");
    const QString started = QStringLiteral("start level metering");
    EXPECT_EQ(mSandbox.Log().count(stopped), 0);

    ASSERT_TRUE(send("suspend"));
    EXPECT_TRUE(WaitUntil([this] { return LightsSetAfter(mSandbox.Journal(), QStringLiteral("control suspend"), 1); }))
        << "the lights were not switched off";
    EXPECT_TRUE(WaitUntil([this, &stopped] { return mSandbox.Log().count(stopped) == 1; })) << "mixing went on";
    const int startsBeforeResume = mSandbox.Log().count(started);

    ASSERT_TRUE(send("resume"));
    EXPECT_TRUE(WaitUntil([this] { return LightsSetAfter(mSandbox.Journal(), QStringLiteral("control resume"), 0); }))
        << "the lights were not switched on again";
    // Waking up does not start mixing again.
    EXPECT_EQ(mSandbox.Log().count(started), startsBeforeResume);
    ::close(channel);

    EXPECT_EQ(mSandbox.CloseAll(mFirst), 0);
}

} // namespace
