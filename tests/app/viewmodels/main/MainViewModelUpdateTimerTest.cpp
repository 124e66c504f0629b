// The main view model's update timer and update prompt, against an update
// server on loopback.

#include "MainViewModel.h"

#include "MainModel.h"
#include "MainWindow.h"
#include "OutputView.h"
#include "PreferencesModel.h"
#include "PreferencesViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXApplicationSettings.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXManager.h"
#include "ZRMXMessageBox.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXUpdateManager.h"
#include "ZRQTUpdateSettings.h"

#include "SimDesktop.h"
#include "support/AnswerServer.h"
#include "support/AppLogCapture.h"
#include "support/ViewModelsTestApplication.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

using Dialog = ZRQTSWUpdateDialog;
using mixora::test::AnswerServer;
using mixora::test::AppLogCapture;

namespace
{

// One day in milliseconds: 1440 minutes × 60 s × 1000 ms = 86,400,000. The tests expect this
// interval after every timeout, and for a period below one minute.
constexpr int kDayMs = 1440 * 60 * 1000;

// Each test gets its own loopback AnswerServer. SetUp saves test mode, the stored application
// settings and the preference switch before changing them, so TearDown can put them back whatever
// the test did.
class MainViewModelUpdateTimer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::test::ViewModelsTestApplication();
        mServer = std::make_unique<AnswerServer>();
        // Saved before anything below changes it, because TearDown restores these three values
        // exactly.
        mSavedTestMode = ZRMXAppHelpers::isTestMode();
        engine()->GetApplicationSettings(mSavedSettings);
        // A fatal assertion here ends the test before any step that dereferences preferences().
        // TearDown still runs, which is why it checks for null itself.
        ASSERT_NE(nullptr, preferences());
        mSavedPreference = preferences()->checkForUpdates();
        // Both switches start on. Each test turns off only the one it is about, so the stored
        // settings and the preferences never disagree by accident.
        setStoredCheckForUpdates(true);
        setCheckForUpdates(true);
        // Clears any timer an earlier test armed, so that setupAutoUpdateTimer arms a fresh 5000
        // ms start-up shot again.
        viewModel()->resetAutoUpdateTimer();
        // An empty skip version means no served version is skipped unless a test sets one.
        ZRMXCoreCodeHelper::instance()->updateSkipVersion.clear();
        // Drains texts that earlier tests left behind, so a later isEmpty check sees only this
        // test's message boxes.
        ZRMXMessageBox::takeAskedTexts();
        // A message box that should not come answers at once instead of
        // waiting for a user.
        ZRMXMessageBox::setScriptedAnswers({QMessageBox::No, QMessageBox::No, QMessageBox::No});
        // Turned off last, after the timer reset. In test mode setupAutoUpdateTimer only logs and
        // arms nothing.
        ZRMXAppHelpers::setTestMode(false);
    }
    void TearDown() override
    {
        // The timer is reset before test mode and settings are restored, so no pending timeout can
        // run against half-restored state.
        viewModel()->resetAutoUpdateTimer();
        ZRMXAppHelpers::setTestMode(mSavedTestMode);
        engine()->SetApplicationSettings(mSavedSettings);
        if (preferences())
            preferences()->setCheckForUpdates(mSavedPreference);
        ZRMXCoreCodeHelper::instance()->updateSkipVersion.clear();
        ZRMXMessageBox::setScriptedAnswers({});
        ZRMXMessageBox::takeAskedTexts();
        // Undoes serveVersion's redirect to the loopback server.
        ZRQTUpdateSettings::resetToBuildDefaults();
        mixora::sim::ResetDesktop();
    }

    static MainViewModel* viewModel() { return MainViewModel::instance(); }
    static ZRMXManager* engine() { return ZRMXManager::GetZRMXManager(); }
    static ZRMXUpdateDialog* dialog() { return ZRMXUpdateManager::instance()->dialog(); }
    // The view model hands out a const timer. fireUpdateTimer needs to restart it, hence the cast.
    static QTimer* updateTimer() { return const_cast<QTimer*>(viewModel()->updateTimer()); }
    static std::shared_ptr<PreferencesModel> preferences()
    {
        // Null when there is no main model. Callers in SetUp assert on this and TearDown checks
        // it.
        return viewModel()->mainModel() ? viewModel()->mainModel()->preferencesModel() : nullptr;
    }

    // Makes the update server answer every check with the version in both
    // sections.
    void serveVersion(const QString& version)
    {
        ASSERT_TRUE(mServer->ok());
        // For "1.1.3.2092" the section is {"Version":"1.1.3.2092","downloadURL":"<server
        // base>/installer.msi"}. The same section goes under both Manual and Automatic, so every
        // check type sees the same version.
        const QString section = QStringLiteral("{\"Version\":\"%1\",\"downloadURL\":\"%2/installer.msi\"}")
                                    .arg(version, mServer->base().toString());
        mServer->setBody(QStringLiteral("{\"Manual\":%1,\"Automatic\":%1}").arg(section).toUtf8());
        // Points every check, automatic or manual, at the loopback server.
        ZRQTUpdateSettings::setUpdateServerBaseUrl(mServer->base());
    }

    // Lets the update timer run out now and waits until it is armed again.
    static bool fireUpdateTimer()
    {
        // Returns false instead of crashing when no timer exists yet, for example when nothing has
        // been armed.
        QTimer* timer = updateTimer();
        if (timer == nullptr)
            return false;
        // An interval of 0 times out on the next pass of the event loop. The spy is created before
        // that pass runs, so it cannot miss the timeout.
        timer->start(0);
        QSignalSpy fired(timer, &QTimer::timeout);
        // Waits up to 30 s. The tick counts as handled only if the slot re-armed the timer with a
        // positive interval.
        return fired.wait(30000) && timer->isActive() && timer->interval() > 0;
    }

    // The preferences' switch as the user sets it: held by the preferences
    // model until the settings are saved.
    static void setCheckForUpdates(bool check) { preferences()->setCheckForUpdates(check); }
    // The switch in the engine's stored application settings.
    void setStoredCheckForUpdates(bool check)
    {
        // Starts from the saved copy, so the stored settings differ from the test's initial ones
        // only in this switch.
        ZRMX_Settings::ZRMXApplicationSettings settings = mSavedSettings;
        settings.SetCheckForUpdates(check);
        engine()->SetApplicationSettings(settings);
    }

    bool mSavedTestMode = false;
    bool mSavedPreference = true;
    ZRMX_Settings::ZRMXApplicationSettings mSavedSettings;
    std::unique_ptr<AnswerServer> mServer;
};

// Arming comes from the overlays' removal, not from showing the window: a
// start in the background arms the timer all the same.
TEST_F(MainViewModelUpdateTimer, ArmingUncoversTheWindowAndArmsOnceNeverInTestMode)
{
    MainWindow* window = viewModel()->mainWindow();
    ASSERT_NE(nullptr, window);
    // The window is still hidden, so anything the arming does cannot depend on it having been
    // shown.
    ASSERT_TRUE(window->isHidden());
    ZRMXOverlayPresenter& overlays = viewModel()->overlayPresenter();

    // In test mode the overlay goes and the controls come back; no timer.
    ZRMXAppHelpers::setTestMode(true);
    overlays.showLoadingOverlay();
    window->enableControls(false);
    AppLogCapture log;
    // The log capture began just before this call, so the expected single line comes from this
    // arming alone.
    viewModel()->setupAutoUpdateTimer();
    EXPECT_FALSE(overlays.hasOverlay());
    EXPECT_TRUE(window->localMixOutputView()->isEnabled());
    EXPECT_FALSE(viewModel()->updateTimer()->isActive());
    EXPECT_EQ(1u, log.LinesWith("will not start update timer in test mode").size());

    ZRMXAppHelpers::setTestMode(false);
    // With test mode off, the same call arms a 5000 ms single shot, marked as the start-up check.
    viewModel()->setupAutoUpdateTimer();
    EXPECT_TRUE(viewModel()->updateTimer()->isActive());
    EXPECT_TRUE(viewModel()->updateTimer()->isSingleShot());
    EXPECT_EQ(5000, viewModel()->updateTimer()->interval());
    EXPECT_EQ(Dialog::StartupCheck, viewModel()->updateCheckType());

    // A second arming while the timer runs only uncovers the window.
    overlays.showNoMicrophoneOverlay();
    window->enableControls(false);
    log.Clear();
    // The timer is active from the previous arming, so this call only clears the overlay and
    // re-enables the controls.
    viewModel()->setupAutoUpdateTimer();
    EXPECT_FALSE(overlays.hasOverlay());
    EXPECT_TRUE(window->streamMixOutputView()->isEnabled());
    EXPECT_EQ(1u, log.LinesWith("update timer already runnning").size());
    // Still 5000: the running timer was neither restarted nor given another interval.
    EXPECT_EQ(5000, viewModel()->updateTimer()->interval());
    // Uncovering does not show the window.
    EXPECT_TRUE(window->isHidden());
}

TEST_F(MainViewModelUpdateTimer, AStartupCheckFirstThenPeriodicChecksOncePerInterval)
{
    serveVersion(QStringLiteral("1.1.3.2092"));
    viewModel()->setupAutoUpdateTimer();
    ASSERT_EQ(5000, viewModel()->updateTimer()->interval());
    QSignalSpy statuses(dialog(), &Dialog::updateStatus);
    QSignalSpy offers(ZRMXUpdateManager::instance(), &ZRMXUpdateManager::updateAvailable);

    // The first timeout is the 5000 ms start-up shot. Each later one comes after a day's re-arm
    // and counts as periodic.
    const Dialog::CheckType expected[] = {Dialog::StartupCheck, Dialog::PeriodicCheck, Dialog::PeriodicCheck};
    for (Dialog::CheckType type : expected)
    {
        statuses.clear();
        ASSERT_TRUE(fireUpdateTimer());
        // Re-armed at once for the settings' period, as a single shot.
        EXPECT_EQ(kDayMs, viewModel()->updateTimer()->interval());
        EXPECT_TRUE(viewModel()->updateTimer()->isSingleShot());
        // The answer may already have arrived during fireUpdateTimer's wait, so the count is
        // checked before waiting again.
        ASSERT_TRUE(statuses.count() > 0 || statuses.wait(30000));
        EXPECT_EQ(type, statuses.front().at(0).value<Dialog::CheckType>());
        EXPECT_EQ(Dialog::UpToDate, statuses.front().at(1).value<Dialog::UpdateState>());
    }
    // Three timeouts, three requests: each tick fetches once.
    ASSERT_EQ(3, mServer->requests().size());
    EXPECT_EQ("GET /windows/mx-update/final/app-version-check.json.php HTTP/1.1", mServer->requests().front());
    // Automatic results are silent.
    EXPECT_EQ(0, offers.count());
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());
}

TEST_F(MainViewModelUpdateTimer, WithChecksTurnedOffTheTimerOnlyReArms)
{
    serveVersion(QStringLiteral("1.1.3.2092"));
    viewModel()->setupAutoUpdateTimer();
    // Only the preference is switched off, after arming; the stored setting stays on.
    setCheckForUpdates(false);
    AppLogCapture log;
    ASSERT_TRUE(fireUpdateTimer());
    EXPECT_EQ(1u, log.LinesWith("Background check for updates is disabled").size());
    // No check was started (the dialog logs each one as it starts it).
    EXPECT_TRUE(log.LinesWith("Check for update").empty());
    // Even a tick that checks nothing re-arms for a day.
    EXPECT_EQ(kDayMs, viewModel()->updateTimer()->interval());

    // That timeout was the start-up one: the next check is periodic.
    setCheckForUpdates(true);
    log.Clear();
    QSignalSpy statuses(dialog(), &Dialog::updateStatus);
    ASSERT_TRUE(fireUpdateTimer());
    // Exactly one check-start line, carrying the loopback server's base URL.
    EXPECT_EQ(1u, log.LinesWith("Check for update 1: " + mServer->base().toString().toStdString()).size());
    ASSERT_TRUE(statuses.count() > 0 || statuses.wait(30000));
    EXPECT_EQ(Dialog::PeriodicCheck, statuses.front().at(0).value<Dialog::CheckType>());
    // One request in total: the disabled tick before it sent nothing.
    EXPECT_EQ(1, mServer->requests().size());
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());
}

// The switch counts from the user's change on, not from the next save: the
// tick asks the preferences, whatever the stored settings still say.
TEST_F(MainViewModelUpdateTimer, TheTickFollowsThePreferencesSwitchBeforeItIsSaved)
{
    serveVersion(QStringLiteral("1.1.3.2092"));
    viewModel()->setupAutoUpdateTimer();
    const struct
    {
        bool stored;
        bool preference;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.preference ? "ticked" : "unticked");
        setStoredCheckForUpdates(c.stored);
        setCheckForUpdates(c.preference);
        AppLogCapture log;
        QSignalSpy statuses(dialog(), &Dialog::updateStatus);
        ASSERT_TRUE(fireUpdateTimer());
        // The expectation depends only on the preference: ticked gives no "disabled" line,
        // unticked gives one.
        EXPECT_EQ(c.preference ? 0u : 1u, log.LinesWith("Background check for updates is disabled").size());
        EXPECT_EQ(c.preference, !log.LinesWith("Check for update").empty());
        if (c.preference)
        {
            // Waits for the answer so the check has finished before the next case re-arms and
            // fires.
            ASSERT_TRUE(statuses.count() > 0 || statuses.wait(30000));
        }
    }
    // Only the ticked tick reached the server: its answer came, and the
    // unticked one before it sent nothing.
    EXPECT_EQ(1, mServer->requests().size());
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());
}

TEST(MainViewModelUpdateInterval, MinutesBelowOneMeanADay)
{
    const struct
    {
        int minutes;
        int ms;
    } cases[] = {{1440, kDayMs}, {0, kDayMs}, {-5, kDayMs}, {1, 60000}, {90, 90 * 60000}};
    for (const auto& c : cases)
        EXPECT_EQ(c.ms, MainViewModel::updateCheckIntervalMs(c.minutes)) << c.minutes;
    // The largest period a timer can hold, rather than an overflow.
    EXPECT_GT(MainViewModel::updateCheckIntervalMs(std::numeric_limits<int>::max()), kDayMs);
}

TEST_F(MainViewModelUpdateTimer, ASkippedVersionIsNotOfferedUntilAManualCheckClearsIt)
{
    serveVersion(QStringLiteral("1.1.4.2100"));
    // The skipped version equals the served one, so the automatic start-up check finds a newer
    // version but reports it as skipped.
    ZRMXCoreCodeHelper::instance()->updateSkipVersion = "1.1.4.2100";
    viewModel()->setupAutoUpdateTimer();
    QSignalSpy statuses(dialog(), &Dialog::updateStatus);
    QSignalSpy offers(ZRMXUpdateManager::instance(), &ZRMXUpdateManager::updateAvailable);
    ASSERT_TRUE(fireUpdateTimer());
    ASSERT_TRUE(statuses.count() > 0 || statuses.wait(30000));
    // Signal arguments: 0 is the check type, 1 the state, 2 the version concerned.
    EXPECT_EQ(Dialog::VersionSkipped, statuses.front().at(1).value<Dialog::UpdateState>());
    EXPECT_EQ(QVariant(QStringLiteral("1.1.4.2100")), statuses.front().at(2));
    EXPECT_EQ(0, offers.count());
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());
    // An automatic check leaves the skip version in place.
    EXPECT_EQ("1.1.4.2100", ZRMXCoreCodeHelper::instance()->updateSkipVersion);
}

TEST_F(MainViewModelUpdateTimer, AManualCheckOnTheServerSaysUpToDate)
{
    serveVersion(QStringLiteral("1.1.3.2092"));
    // Queued answer for the one message box the manual check raises.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::Yes});
    QSignalSpy statuses(dialog(), &Dialog::updateStatus);
    viewModel()->preferencesViewModel()->checkForUpdatesNow();
    ASSERT_TRUE(statuses.count() > 0 || statuses.wait(30000));
    EXPECT_EQ(Dialog::ManualCheck, statuses.front().at(0).value<Dialog::CheckType>());
    EXPECT_EQ(Dialog::UpToDate, statuses.front().at(1).value<Dialog::UpdateState>());
    // The four texts the message box was asked to show, in the order it recorded them.
    EXPECT_EQ((QStringList{"You're up to date!", "Mixora 1.1.3 (2092) is the latest version.", "OK", ""}),
              ZRMXMessageBox::takeAskedTexts());
}

TEST_F(MainViewModelUpdateTimer, ThePromptIsModalOverTheMainWindowUnlessAFullScreenWindowIsInFront)
{
    const mixora::sim::Rect monitor{0, 0, 1920, 1080};
    // One 1920 × 1080 monitor, so a foreground window with the monitor's rectangle fills it.
    mixora::sim::SetMonitors(&monitor, &monitor, 1);
    struct Case
    {
        Dialog::CheckType type;
        bool fullScreenInFront;
        bool prompted;
    } cases[] = {
        {Dialog::PeriodicCheck, true, false},
        {Dialog::PeriodicCheck, false, true},
        {Dialog::StartupCheck, true, true},
        {Dialog::ManualCheck, true, true},
    };
    for (const Case& c : cases)
    {
        if (c.fullScreenInFront)
            mixora::sim::SetForegroundApplicationWindow(monitor);
        else
            mixora::sim::SetForegroundApplicationWindow({100, 100, 900, 700});
        // Cleared before each case, so a main-window parent seen afterwards can only have come
        // from onUpdateAvailable.
        dialog()->setParent(nullptr, dialog()->windowFlags());

        bool shown = false;
        bool modal = false;
        QWidget* parent = nullptr;
        {
            // Runs inside the dialog's own event loop, if it gets one.
            QObject guard;
            // Bound to guard: if the dialog is not shown, no nested loop runs this lambda, and
            // guard's destruction at the end of the scope drops it unrun, leaving shown false.
            QTimer::singleShot(0, &guard,
                               [&]
                               {
                                   shown = dialog()->isVisible();
                                   modal = QApplication::activeModalWidget() == dialog();
                                   parent = dialog()->parentWidget();
                                   // Rejecting ends the dialog's loop, so that onUpdateAvailable
                                   // returns.
                                   dialog()->reject();
                               });
            viewModel()->onUpdateAvailable(c.type);
        }
        EXPECT_EQ(c.prompted, shown) << c.type << " " << c.fullScreenInFront;
        if (c.prompted)
        {
            EXPECT_TRUE(modal) << c.type;
            EXPECT_EQ(viewModel()->mainWindow(), parent) << c.type;
        }
        EXPECT_FALSE(dialog()->isVisible());
    }
    // Puts back the main window as parent, after the loop cleared it.
    dialog()->setParent(viewModel()->mainWindow(), dialog()->windowFlags());
}

} // namespace
