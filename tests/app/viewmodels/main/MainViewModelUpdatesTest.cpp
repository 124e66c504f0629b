// mixora: no-unity-build (names also used by a neighbouring test file: Dialog)
#include "MainViewModel.h"

#include "PreferencesViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXManager.h"
#include "ZRMXMessageBox.h"
#include "ZRMXUpdateManager.h"
#include "ZRQTClientIdentifier.h"
#include "ZRQTUpdateSettings.h"

#include "SimSystem.h"
#include "support/ViewModelsTestApplication.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using Dialog = ZRQTSWUpdateDialog;

namespace
{

// Stops the usage ping and the update timer around each test and clears the shared values the
// tests set, so timers and flags do not leak between tests.
class MainViewModelUpdates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::test::ViewModelsTestApplication();
        mSavedTestMode = ZRMXAppHelpers::isTestMode();
        viewModel()->stopUsagePing();
        viewModel()->resetAutoUpdateTimer();
        ZRMXCoreCodeHelper::instance()->updateSkipVersion.clear();
    }
    void TearDown() override
    {
        viewModel()->stopUsagePing();
        viewModel()->resetAutoUpdateTimer();
        ZRMXAppHelpers::setTestMode(mSavedTestMode);
        ZRMXCoreCodeHelper::instance()->updateSkipVersion.clear();
        // The restart test sets both flags; they are cleared here so later tests start with alerts
        // allowed.
        ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = false;
        ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed = false;
    }
    static MainViewModel* viewModel() { return MainViewModel::instance(); }

    bool mSavedTestMode = false;
};

// Builds an input selector for the machine-field cases; the type, name and hardware id are what
// decide whether it counts.
ZRMX_Settings::ZRMXInputSelector Input(ZRMX_Settings::ZRMXInputType type, const std::string& name,
                                       const std::string& hardwareId)
{
    ZRMX_Settings::ZRMXInputSelector selector;
    selector.SetType(type);
    selector.SetName(name);
    selector.SetHardwareId(hardwareId);
    return selector;
}

TEST_F(MainViewModelUpdates, TheSkipVersionAndAlertFlagsSurviveARestart)
{
    // The engine's settings store in a roaming folder of the test's own.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The settings file is copied into a temporary roaming folder, so loading and saving touch
    // only this copy.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Tervane/Mixora")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"),
                            folder.path() + QStringLiteral("/Tervane/Mixora/Settings.json")));
    mixora::sim::SetRoamingAppDataFolder(folder.path().toStdString());
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    // Loads the copied file so the engine has full settings to save back.
    ASSERT_TRUE(engine->LoadSettings().Succeeded());

    ZRMXCoreCodeHelper* values = ZRMXCoreCodeHelper::instance();
    values->updateSkipVersion = "1.1.4.2100";
    values->quitAlertSuppressed = true;
    values->localMicUnmuteAlertSuppressed = true;
    ZRMX_Settings::ZRMXApplicationSettings application;
    ZRMX_Settings::ZRMXMicrophoneSettings microphone;
    ASSERT_TRUE(engine->GetApplicationSettings(application).Succeeded());
    ASSERT_TRUE(engine->GetMicrophoneSettings(microphone).Succeeded());
    // Copies the shared values into the application settings; the save below writes only what the
    // settings carry.
    MainViewModel::storeSharedValues(application);
    ASSERT_TRUE(engine->SetAndSaveSettings(microphone, application).Succeeded());

    // The process ends: the shared values are gone until the file is read.
    values->updateSkipVersion.clear();
    values->quitAlertSuppressed = false;
    values->localMicUnmuteAlertSuppressed = false;
    engine->SetApplicationSettings(ZRMX_Settings::ZRMXApplicationSettings());

    ASSERT_TRUE(engine->LoadSettings().Succeeded());
    ASSERT_TRUE(engine->GetApplicationSettings(application).Succeeded());
    // Reading the file, then loadSharedValues, is the only way the cleared values come back.
    MainViewModel::loadSharedValues(application);
    EXPECT_EQ("1.1.4.2100", values->updateSkipVersion);
    EXPECT_TRUE(values->quitAlertSuppressed);
    EXPECT_TRUE(values->localMicUnmuteAlertSuppressed);
    // Resets the roaming folder so later tests do not use the deleted temporary directory.
    mixora::sim::SetRoamingAppDataFolder("");
}

TEST_F(MainViewModelUpdates, TheProgramsSaveWritesTheSkipVersionAndAManualCheckClearsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Tervane/Mixora")));
    const QString file = folder.path() + QStringLiteral("/Tervane/Mixora/Settings.json");
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"), file));
    mixora::sim::SetRoamingAppDataFolder(folder.path().toStdString());
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    ASSERT_TRUE(engine->LoadSettings().Succeeded());

    // "Skip This Version", then the program saves as it does when it quits.
    ZRMXUpdateManager::instance()->onUpdateStatus(Dialog::StartupCheck, Dialog::UserSkipped,
                                                  QStringLiteral("1.1.4.2100"));
    viewModel()->saveSettings();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"Application UpdateSkipVersion\": \"1.1.4.2100\""));

    // The next start reads it back; a manual check forgets it, and the next
    // save writes the empty version.
    ZRMXCoreCodeHelper::instance()->updateSkipVersion.clear();
    ASSERT_TRUE(engine->LoadSettings().Succeeded());
    ZRMX_Settings::ZRMXApplicationSettings application;
    ASSERT_TRUE(engine->GetApplicationSettings(application).Succeeded());
    MainViewModel::loadSharedValues(application);
    EXPECT_EQ("1.1.4.2100", ZRMXUpdateManager::updateSkipVersion());

    // Points the manual check at a loopback address instead of the build's server.
    ZRQTUpdateSettings::setUpdateServerBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:9")));
    // Queued answer for the message box the manual check raises.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::No});
    QSignalSpy statuses(ZRMXUpdateManager::instance()->dialog(), &Dialog::updateStatus);
    viewModel()->preferencesViewModel()->checkForUpdatesNow();
    // Empty before any status arrives: the manual check forgets the skip version as it starts.
    EXPECT_EQ("", ZRMXUpdateManager::updateSkipVersion());
    // Waits for the check to finish before saving, so the save follows the whole check.
    ASSERT_TRUE(statuses.count() > 0 || statuses.wait(30000));
    viewModel()->saveSettings();
    saved.close();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The next save writes the forgotten version as an empty string.
    EXPECT_TRUE(saved.readAll().contains("\"Application UpdateSkipVersion\": \"\""));

    ZRMXMessageBox::setScriptedAnswers({});
    ZRQTUpdateSettings::resetToBuildDefaults();
    mixora::sim::SetRoamingAppDataFolder("");
}

TEST_F(MainViewModelUpdates, NothingPingsOrChecksInTestMode)
{
    ZRMXAppHelpers::setTestMode(true);
    viewModel()->startUsagePing();
    // In test mode no poll timer is created at all.
    EXPECT_EQ(nullptr, ZRQTClientIdentifier::instance()->pollTimer());
    viewModel()->setupAutoUpdateTimer();
    // Either no update timer exists or it was never started; both count as not armed.
    EXPECT_TRUE(viewModel()->updateTimer() == nullptr || !viewModel()->updateTimer()->isActive());
}

TEST_F(MainViewModelUpdates, StartingTwiceKeepsTheFirstTimers)
{
    ZRMXAppHelpers::setTestMode(false);
    viewModel()->startUsagePing();
    const QTimer* pingTimer = ZRQTClientIdentifier::instance()->pollTimer();
    ASSERT_NE(nullptr, pingTimer);
    EXPECT_TRUE(pingTimer->isActive());
    // 120 × 1000 = 120,000 ms, a two-minute poll.
    EXPECT_EQ(120 * 1000, pingTimer->interval());
    viewModel()->startUsagePing();
    // A second start returns the same timer object, not a new one.
    EXPECT_EQ(pingTimer, ZRQTClientIdentifier::instance()->pollTimer());

    viewModel()->setupAutoUpdateTimer();
    const QTimer* updateTimer = viewModel()->updateTimer();
    ASSERT_NE(nullptr, updateTimer);
    EXPECT_TRUE(updateTimer->isActive());
    EXPECT_TRUE(updateTimer->isSingleShot());
    EXPECT_EQ(5000, updateTimer->interval());
    viewModel()->setupAutoUpdateTimer();
    // Same pointer after a second arming: the running timer is kept.
    EXPECT_EQ(updateTimer, viewModel()->updateTimer());
    // Stopped here so it cannot fire during a later test.
    const_cast<QTimer*>(updateTimer)->stop();
}

TEST_F(MainViewModelUpdates, TheMachineFieldCountsTheMicrophones)
{
    using namespace ZRMX_Settings;
    struct Case
    {
        std::vector<ZRMXInputSelector> inputs;
        const char* machine; // nullptr: no field
    };
    // A Tessel name with no hardware id, used to show that inputs without an id are ignored.
    const ZRMXInputSelector unnamedEmpty = Input(ZRMXInputTypeTervaneMicrophone, "Tessel:1", "");
    // Traced from the cases: "dev=" gives the number of counted microphones, then one
    // "dev_t<n>=<count>" per Tessel number, joined by "@@@". A Tessel:3 and another-type x
    // Tessel:3 give dev=2@@@dev_t3=2.
    const std::vector<Case> cases = {
        {{}, nullptr},
        {{Input(ZRMXInputTypeTervaneMicrophone, "Tervane Tessel:1 USB", "usb-1")}, "dev=1@@@dev_t1=1"},
        {{Input(ZRMXInputTypeTervaneMicrophone, "Tessel:3", "usb-3"),
          Input(ZRMXInputTypeTervaneMicrophoneOther, "x Tessel:3", "usb-3b")},
         "dev=2@@@dev_t3=2"},
        {{Input(ZRMXInputTypeTervaneMicrophone, "Tessel:1", "a"),
          Input(ZRMXInputTypeTervaneMicrophone, "Tessel:3", "b")},
         "dev=2@@@dev_t1=1@@@dev_t3=1"},
        // Other kinds, other names and an input without an id do not count.
        {{Input(ZRMXInputTypeVirtualChannel, "Tessel:1", "v"), Input(ZRMXInputTypeTervaneMicrophone, "Tessel Pro", "p"),
          unnamedEmpty},
         nullptr},
    };
    for (const Case& testCase : cases)
    {
        ZRMXChannelListModel channels;
        for (const ZRMXInputSelector& input : testCase.inputs)
            channels.addInput(input);
        // Starts with an existing field so the test shows addUsageFields keeps it.
        QJsonObject fields{{QStringLiteral("client"), QStringLiteral("MXW")}};
        MainViewModel::addUsageFields(&channels, fields);
        if (testCase.machine == nullptr)
            EXPECT_FALSE(fields.contains(QStringLiteral("machine"))) << testCase.inputs.size();
        else
            EXPECT_EQ(QString::fromLatin1(testCase.machine), fields.value(QStringLiteral("machine")).toString());
        EXPECT_EQ(QStringLiteral("MXW"), fields.value(QStringLiteral("client")).toString());
    }

    // Without a channel list nothing is added.
    QJsonObject fields;
    // A null channel list leaves even an empty object untouched.
    MainViewModel::addUsageFields(nullptr, fields);
    EXPECT_TRUE(fields.isEmpty());
}

} // namespace
