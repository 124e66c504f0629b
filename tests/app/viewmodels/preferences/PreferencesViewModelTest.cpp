// mixora: one-process-per-test (each case builds a main window, whose actions the process's tray menu keeps)
#include "PreferencesViewModel.h"

#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "PreferencesModel.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXMessageBox.h"
#include "ZRMXUpdateManager.h"
#include "ZRQTUpdateSettings.h"

#include "SimRegistry.h"

#include "support/KeyboardModifiers.h"
#include "support/ModalHelper.h"
#include "support/UrlOpenerJournal.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{

using mixora::apptest::HeldModifiers;
using mixora::apptest::ModalHelper;

// Whether the start-with-login value is in the simulated registry.
bool StartsWithLogin()
{
    // The returned flag alone tells whether the value exists; the command text read into command
    // is not checked.
    std::string command;
    return mixora::sim::RegistryGetString(mixora::sim::RegRoot::CurrentUser,
                                          "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Mixora", command);
}

// The preferences over a shown main window, from a model of the engine's
// application settings.
class PreferencesViewModelFixture : public ::testing::Test
{
protected:
    // Every test gets a new model, view model and shown main window. Emptying the scripted answers
    // and taking the asked texts first means takeAskedTexts later returns only this test's
    // questions.
    PreferencesViewModelFixture()
    {
        mixora::test::ViewModelsTestApplication();
        model = std::make_shared<PreferencesModel>();
        viewModel = std::make_unique<PreferencesViewModel>(model);
        window = std::make_unique<MainWindow>();
        window->show();
        ZRMXMessageBox::setScriptedAnswers({});
        ZRMXMessageBox::takeAskedTexts();
    }
    // Closes any dialog still open. Then it clears the scripted answers and the skipped update
    // version, which sit in static or singleton state that outlives the fixture.
    ~PreferencesViewModelFixture() override
    {
        viewModel->hidePreferencesDialog();
        ZRMXMessageBox::setScriptedAnswers({});
        ZRMXCoreCodeHelper::instance()->updateSkipVersion.clear();
    }

    // Shows a new dialog over the window or brings the existing one forward, and returns whatever
    // dialog the view model then holds.
    PreferencesDialog* open()
    {
        viewModel->showPreferencesDialog(window.get());
        return viewModel->dialog();
    }
    // Looks a widget up by object name in the current dialog. With no dialog or no such child it
    // records a non-fatal failure naming the widget and returns null.
    template <class Widget>
    Widget* child(const char* name) const
    {
        Widget* found = viewModel->dialog() ? viewModel->dialog()->findChild<Widget*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(nullptr, found) << name;
        return found;
    }
    // Counts dialogs parented to the window, so an open that made a second dialog would give 2.
    int dialogsOfTheWindow() const { return window->findChildren<PreferencesDialog*>().size(); }

    // The view model keeps no owning reference to the model: dropping this pointer ends the model,
    // as the no-model test checks with a weak_ptr.
    std::shared_ptr<PreferencesModel> model;
    std::unique_ptr<PreferencesViewModel> viewModel;
    std::unique_ptr<MainWindow> window;
};

TEST_F(PreferencesViewModelFixture, OpensFilledAndWindowModalAndASecondOpenRaisesTheSameDialog)
{
    model->setCheckForUpdates(false);
    model->setOpenAutomatically(true);
    PreferencesDialog* dialog = open();
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(window.get(), dialog->parentWidget());
    EXPECT_EQ(Qt::WindowModal, dialog->windowModality());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(QStringLiteral("1.1.3 (2092)"), child<QLabel>("labelSoftwareVersion")->text());
    EXPECT_FALSE(child<QCheckBox>("checkForUpdatesCheckbox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("openAutomaticallyCheckbox")->isChecked());

    // A second open hands back the same dialog and adds none to the window.
    EXPECT_EQ(dialog, open());
    EXPECT_EQ(1, dialogsOfTheWindow());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(PreferencesViewModelFixture, TheResetButtonShowsOnlyWithCtrlHeld)
{
    // The dialog stays open across the cases, and each open takes the keys held at that moment.
    // The last case shows the button hides again once Ctrl is gone.
    const struct
    {
        const char* name;
        Qt::KeyboardModifiers held;
        bool visible;
    } cases[] = {
        {"no key", Qt::NoModifier, false},       {"Ctrl", Qt::ControlModifier, true},
        {"Shift", Qt::ShiftModifier, false},     {"Ctrl and Shift", Qt::ControlModifier | Qt::ShiftModifier, true},
        {"no key again", Qt::NoModifier, false},
    };
    for (const auto& c : cases)
    {
        // The first case opens the dialog; the others bring it forward.
        HeldModifiers held(c.held);
        PreferencesDialog* dialog = open();
        ASSERT_NE(nullptr, dialog) << c.name;
        EXPECT_EQ(c.visible, child<QPushButton>("resetButton")->isVisible()) << c.name;
    }
    EXPECT_EQ(1, dialogsOfTheWindow());
}

TEST_F(PreferencesViewModelFixture, OnlyAnAcceptedResetQuestionRequestsTheReset)
{
    {
        // Ctrl is held only around the open, which is what makes the reset button show for the
        // clicks below.
        HeldModifiers ctrl(Qt::ControlModifier);
        open();
    }
    QSignalSpy requested(viewModel.get(), &PreferencesViewModel::resetRequested);
    // Three ways of declining and one of accepting; only the Reset answer may emit resetRequested,
    // and only once.
    const struct
    {
        const char* name;
        std::function<void(QWidget*)> answer;
        int requests;
    } cases[] = {
        {"Cancel", [](QWidget* box) { ModalHelper::clickButton(box, QStringLiteral("Cancel")); }, 0},
        {"Escape", [](QWidget* box) { ModalHelper::pressKey(box, Qt::Key_Escape); }, 0},
        {"closed", [](QWidget* box) { box->close(); }, 0},
        {"Reset", [](QWidget* box) { ModalHelper::clickButton(box, QStringLiteral("Reset")); }, 1},
    };
    for (const auto& c : cases)
    {
        QStringList buttons;
        QString informative;
        // The helper acts on the modal window that comes up during the click on reset. It records
        // the box's texts, then answers it in the case's way.
        ModalHelper helper(
            [&](QWidget* modal)
            {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(nullptr, box);
                informative = box->informativeText();
                for (QAbstractButton* button : box->buttons())
                    buttons << button->text();
                // Reset must be the default button, so pressing Enter in the box would accept it.
                EXPECT_EQ(QStringLiteral("Reset"), box->defaultButton() ? box->defaultButton()->text() : QString());
                c.answer(modal);
            });
        QTest::mouseClick(child<QPushButton>("resetButton"), Qt::LeftButton);
        EXPECT_TRUE(helper.handled()) << c.name;
        EXPECT_EQ(c.requests, requested.count()) << c.name;
        // Cleared so each case counts only its own request.
        requested.clear();
        EXPECT_EQ(QStringLiteral("Are you sure you want to reset your configuration? This cannot be undone."),
                  informative)
            << c.name;
        buttons.sort();
        EXPECT_EQ((QStringList{QStringLiteral("Cancel"), QStringLiteral("Reset")}), buttons) << c.name;
    }
    // Only the first four recorded texts are compared, which belong to the first question; the
    // later cases asked the same box again.
    EXPECT_EQ((QStringList{"Reset", "Are you sure you want to reset your configuration? This cannot be undone.",
                           "Reset", "Cancel"}),
              ZRMXMessageBox::takeAskedTexts().mid(0, 4));
    EXPECT_NE(nullptr, viewModel->dialog()) << "the preferences stay open";
}

TEST_F(PreferencesViewModelFixture, TheSwitchesWriteTheModel)
{
    model->setCheckForUpdates(true);
    model->setOpenAutomatically(true);
    open();
    // The login entry is expected before any click, matching openAutomatically set to true.
    ASSERT_TRUE(StartsWithLogin());

    QTest::mouseClick(child<QCheckBox>("checkForUpdatesCheckbox"), Qt::LeftButton);
    EXPECT_FALSE(model->checkForUpdates());
    QTest::mouseClick(child<QCheckBox>("openAutomaticallyCheckbox"), Qt::LeftButton);
    EXPECT_FALSE(model->settings().GetOpenAutomatically());
    EXPECT_FALSE(StartsWithLogin()) << "login start removed at once";

    // Clicking both again turns both back on and restores the login entry.
    QTest::mouseClick(child<QCheckBox>("checkForUpdatesCheckbox"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>("openAutomaticallyCheckbox"), Qt::LeftButton);
    EXPECT_TRUE(model->checkForUpdates());
    EXPECT_TRUE(StartsWithLogin());
}

TEST_F(PreferencesViewModelFixture, WithoutAModelTheDialogShowsDefaultsAndChangesNothing)
{
    model->setCheckForUpdates(true);
    model->setOpenAutomatically(true);
    // The weak_ptr proves that the fixture's pointer was the last owner, so after the reset the
    // view model has no model.
    std::weak_ptr<PreferencesModel> gone = model;
    model.reset();
    ASSERT_TRUE(gone.expired());
    open();
    EXPECT_EQ(QString(), child<QLabel>("labelSoftwareVersion")->text());
    EXPECT_FALSE(child<QCheckBox>("checkForUpdatesCheckbox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("openAutomaticallyCheckbox")->isChecked());
    // Taken before the clicks, so the check below shows that the registry was left as it was.
    const bool loginStart = StartsWithLogin();
    QTest::mouseClick(child<QCheckBox>("openAutomaticallyCheckbox"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>("checkForUpdatesCheckbox"), Qt::LeftButton);
    EXPECT_EQ(loginStart, StartsWithLogin());
    model = std::make_shared<PreferencesModel>();
}

TEST_F(PreferencesViewModelFixture, MoreOpensTheToolkitLicenceAsALocalFile)
{
    // opened lists each URL the program asked to open while the journal lives; exactly one is
    // expected from the click.
    mixora::test::UrlOpenerJournal journal;
    open();
    QTest::mouseClick(child<QPushButton>("buttonCopyright"), Qt::LeftButton);
    ASSERT_EQ(1, journal.opened.size());
    const QUrl url = journal.opened.front();
    EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    // The licence is looked for beside the executable, as Licenses/Qt.txt in the application's
    // folder.
    EXPECT_EQ(QCoreApplication::applicationDirPath() + QStringLiteral("/Licenses/Qt.txt"), url.toLocalFile());
}

TEST_F(PreferencesViewModelFixture, ClosingOrHidingForgetsTheDialogAndTheNextOpenMakesANewOne)
{
    // Three ways to dismiss the dialog. Each must make the view model forget it at once, and the
    // dialog must be gone once the deferred deletes have run.
    const struct
    {
        const char* name;
        std::function<void(PreferencesViewModel&, PreferencesDialog*)> dismiss;
    } cases[] = {
        {"closed", [](PreferencesViewModel&, PreferencesDialog* dialog) { dialog->close(); }},
        {"Escape", [](PreferencesViewModel&, PreferencesDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        {"hidden", [](PreferencesViewModel& viewModel, PreferencesDialog*) { viewModel.hidePreferencesDialog(); }},
    };
    for (const auto& c : cases)
    {
        QPointer<PreferencesDialog> first = open();
        ASSERT_FALSE(first.isNull()) << c.name;
        c.dismiss(*viewModel, first);
        EXPECT_EQ(nullptr, viewModel->dialog()) << c.name;
        // Runs the pending deferred deletes, so the QPointer can show whether the dismissed dialog
        // was really deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull()) << c.name << ": the dialog is let go";
        PreferencesDialog* second = open();
        ASSERT_NE(nullptr, second) << c.name;
        EXPECT_TRUE(second->isVisible()) << c.name;
        EXPECT_EQ(1, dialogsOfTheWindow()) << c.name;
        // The second dialog is closed and deleted too, so the next case starts with none.
        second->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PreferencesViewModelFixture, CheckingNowOffersASkippedVersionAgainAndSpeaks)
{
    // An update server on loopback that closes every connection at once.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&server]
                     {
                         while (QTcpSocket* socket = server.nextPendingConnection())
                             socket->close();
                     });
    // Points the update check at this local server, so the check fails quickly and needs no
    // network.
    ZRQTUpdateSettings::setUpdateServerBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort())));
    // One scripted No for a message box shown during the check, so no box waits for a user.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::No});
    // A skipped version is set, so the test can show that checking now clears it.
    ZRMXCoreCodeHelper::instance()->updateSkipVersion = "1.1.4.2100";
    QSignalSpy statuses(ZRMXUpdateManager::instance()->dialog(), &ZRQTSWUpdateDialog::updateStatus);

    open();
    QTest::mouseClick(child<QPushButton>("buttonCheckUpdates"), Qt::LeftButton);
    // The skipped version is cleared by the click itself, before any status arrives.
    EXPECT_EQ("", ZRMXUpdateManager::updateSkipVersion());
    // The status may already have come during the click; otherwise the spy waits up to 30 seconds
    // for it.
    ASSERT_TRUE(statuses.count() > 0 || statuses.wait(30000));
    EXPECT_EQ(ZRQTSWUpdateDialog::ManualCheck, statuses.front().at(0).value<ZRQTSWUpdateDialog::CheckType>());
    EXPECT_EQ(ZRQTSWUpdateDialog::CheckFailed, statuses.front().at(1).value<ZRQTSWUpdateDialog::UpdateState>());
    const QStringList asked = ZRMXMessageBox::takeAskedTexts();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(QStringLiteral("Update Error!"), asked.front());
    // Restores the build's update server address for any check that runs later in this process.
    ZRQTUpdateSettings::resetToBuildDefaults();
}

} // namespace
