/*
 * Checks how the update manager answers each check result: which results ask a message box and
 * with what texts, when the help link opens, what is kept as the remote or skipped version, and
 * what happens when the installer starts. Each test drives the shared manager instance through
 * onUpdateStatus with a check type, a status and its data. The message box stands scripted:
 * answers are queued before a call, and the texts each box asked for are taken afterwards. The
 * fixture resets the link server base, the recorded texts and the skip version around every test,
 * because all of them are process-wide and outlive a test.
 */
#include "ZRMXUpdateManager.h"

#include "MainWindow.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXMessageBox.h"
#include "ZRQTUpdateSettings.h"
#include "support/UrlOpenerJournal.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkReply>
#include <gtest/gtest.h>

using Dialog = ZRQTSWUpdateDialog;
using mixora::test::UrlOpenerJournal;

namespace
{

// Makes the one QApplication of the test process on the first call and returns it ever after; it
// is never deleted.
QApplication* Application()
{
    // Static because QApplication keeps argc and argv by reference, so they must outlive it.
    static int argc = 1;
    static char name[] = "update-manager-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = []
    {
        auto* made = new QApplication(argc, argv);
        // On Windows the executable's version resource gives this.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.1.3.2092"));
        return made;
    }();
    return application;
}

class UpdateManagerOutcomes : public ::testing::Test
{
protected:
    // The application must exist before any widget or message box is made. The link server base
    // gives every help link a known prefix.
    void SetUp() override
    {
        Application();
        ZRQTUpdateSettings::setLinkServerBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:8443")));
        // Called only for its effect: it drops any texts an earlier test left recorded.
        ZRMXMessageBox::takeAskedTexts();
        ZRMXUpdateManager::setUpdateSkipVersion("");
    }
    void TearDown() override
    {
        ZRMXMessageBox::setScriptedAnswers({});
        ZRQTUpdateSettings::resetToBuildDefaults();
        ZRMXUpdateManager::setUpdateSkipVersion("");
    }
    // One instance for all tests, so anything one test leaves in it reaches the next.
    ZRMXUpdateManager* manager() { return ZRMXUpdateManager::instance(); }
};

} // namespace

// An empty key gives an empty URL and opens nothing. Any other key becomes base +
// "/l/<key>?language=en".
TEST_F(UpdateManagerOutcomes, HelpLinksNameTheKeyAndTheLanguage)
{
    EXPECT_EQ("", ZRMXUpdateManager::helpLinkUrl(""));
    EXPECT_EQ("https://127.0.0.1:8443/l/tc_check_for_updates?language=en",
              ZRMXUpdateManager::helpLinkUrl("tc_check_for_updates"));
    UrlOpenerJournal journal;
    ZRQTHelpLink::open("");
    EXPECT_TRUE(journal.opened.isEmpty());
    ZRQTHelpLink::open("tc_help");
    ASSERT_EQ(1, journal.opened.size());
    EXPECT_EQ(QUrl(QStringLiteral("https://127.0.0.1:8443/l/tc_help?language=en")), journal.opened.front());
}

TEST_F(UpdateManagerOutcomes, OnlyManualChecksSpeak)
{
    UrlOpenerJournal journal;
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::Yes});
    manager()->onUpdateStatus(Dialog::ManualCheck, Dialog::UpToDate, QStringLiteral("1.1.3.2092"));
    // Each box records four texts: title, text, first button and second button, with "" where
    // there is no second button.
    EXPECT_EQ((QStringList{"You're up to date!", "Mixora 1.1.3 (2092) is the latest version.", "OK", ""}),
              ZRMXMessageBox::takeAskedTexts());
    // The version passed as the status data is stored even when nothing newer exists.
    EXPECT_EQ(QStringLiteral("1.1.3.2092"), ZRMXUpdateManager::remoteSoftwareVersion());

    // Automatic results and failures, and a cancelled download, are silent.
    for (Dialog::CheckType type : {Dialog::PeriodicCheck, Dialog::StartupCheck})
    {
        manager()->onUpdateStatus(type, Dialog::UpToDate, QStringLiteral("1.1.3.2092"));
        manager()->onUpdateStatus(type, Dialog::CheckFailed, QVariant());
        manager()->onUpdateStatus(type, Dialog::InstallFailed, 203);
    }
    // A manual install failure with OperationCanceledError is silent, unlike the 203 of a manual
    // check failure below.
    manager()->onUpdateStatus(Dialog::ManualCheck, Dialog::InstallFailed,
                              static_cast<int>(QNetworkReply::OperationCanceledError));
    manager()->onUpdateStatus(Dialog::ManualCheck, Dialog::VersionSkipped, QStringLiteral("1.2"));
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());

    // A manual failure offers the manual download, which opens the help link.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::No, QMessageBox::Yes});
    manager()->onUpdateStatus(Dialog::ManualCheck, Dialog::CheckFailed, QVariant());
    EXPECT_TRUE(journal.opened.isEmpty());
    manager()->onUpdateStatus(Dialog::ManualCheck, Dialog::CheckFailed, 203);
    const QStringList asked = ZRMXMessageBox::takeAskedTexts();
    // 8 texts = 2 boxes × 4 texts each, and the first box fills asked[0] to asked[3].
    ASSERT_EQ(8, asked.size());
    EXPECT_EQ(QStringLiteral("Update Error!"), asked[0]);
    EXPECT_EQ(QStringLiteral("An error occurred while checking for software update.\nPlease try again later."),
              asked[1]);
    EXPECT_EQ(QStringLiteral("Download Manually"), asked[2]);
    EXPECT_EQ(QStringLiteral("Cancel"), asked[3]);
    // Only the Yes opens a link: exactly one URL, with the key of the update check.
    ASSERT_EQ(1, journal.opened.size());
    EXPECT_EQ(QUrl(QStringLiteral("https://127.0.0.1:8443/l/tc_check_for_updates?language=en")),
              journal.opened.front());
}

TEST_F(UpdateManagerOutcomes, OffersAndSkips)
{
    int offered = 0;
    Dialog::CheckType offeredType = Dialog::ManualCheck;
    // The lambda captures locals by reference, so it is disconnected before the test ends;
    // otherwise a later emission would write to dead variables.
    const auto connection = QObject::connect(manager(), &ZRMXUpdateManager::updateAvailable, manager(),
                                             [&](Dialog::CheckType type)
                                             {
                                                 ++offered;
                                                 offeredType = type;
                                             });
    manager()->onUpdateStatus(Dialog::StartupCheck, Dialog::UpdateAvailable, QStringLiteral("1.1.4.2100"));
    EXPECT_EQ(1, offered);
    EXPECT_EQ(Dialog::StartupCheck, offeredType);
    EXPECT_EQ(QStringLiteral("1.1.4.2100"), ZRMXUpdateManager::remoteSoftwareVersion());

    manager()->onUpdateStatus(Dialog::StartupCheck, Dialog::UserSkipped, QStringLiteral("1.1.4.2100"));
    // UserSkipped keeps the offered version as the skip version, and neither status asks a box.
    EXPECT_EQ("1.1.4.2100", ZRMXUpdateManager::updateSkipVersion());
    QObject::disconnect(connection);
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());
}

TEST_F(UpdateManagerOutcomes, TheStartedInstallerQuitsCleanly)
{
    MainWindow window;
    window.show();
    // Cleared first, so the non-empty check below shows that the installer path stored the
    // geometry.
    ZRMXAppHelpers::setMainWindowGeometry(QByteArray());
    int quits = 0;
    QObject::connect(&window, &MainWindow::applicationShouldQuit, &window, [&] { ++quits; });
    manager()->onUpdateStatus(Dialog::ManualCheck, Dialog::InstallerStarted, QVariant());
    EXPECT_EQ(1, quits);
    // The window's place is kept and the window closed before the event
    // loop ends (after it the program saves its settings and shuts down).
    EXPECT_FALSE(ZRMXAppHelpers::mainWindowGeometry().isEmpty());
    EXPECT_FALSE(window.isVisible());
    // The quit itself is for the program's main loop: drop it here (a posted
    // Quit event, or a queued call of quit()).
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}
