/*
 * Drives the tray icon and its context menu through the singletons the program keeps: the
 * application's window actions, the main window, the view model and the tray actions manager. Each
 * test starts from a hidden main window with no active window, no scripted message-box answers and
 * the quit question enabled. Teardown restores the same state, so later tests start alike. Tests
 * call the tray's slots directly or trigger its actions, then check the menu, the window, the
 * reader's polling interval or the questions asked. Quitting is only tested inside a running event
 * loop, which the quit ends.
 */
#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXApplication.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXMessageBox.h"
#include "ZRMXSystemTrayActionsManager.h"

#include "support/ProgramTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{

// The tray is made with the main window, on first use of the main view model.
class SystemTray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mApplication = programtest::Application();
        // The view model is asked for first, so the window and the tray exist before they are
        // fetched.
        mViewModel = MainViewModel::instance();
        mWindow = MainWindow::instance();
        mTray = ZRMXSystemTrayActionsManager::instance();
        ASSERT_NE(mWindow, nullptr);
        // An empty answer list and a drained list of asked texts mean each test sees only the
        // questions it causes itself.
        ZRMXMessageBox::setScriptedAnswers({});
        ZRMXMessageBox::takeAskedTexts();
        // A test that turns the quit question off must not leave it off for the next one.
        ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = false;
        HideEverything();
    }
    void TearDown() override
    {
        // Undoes the same shared state as SetUp, since the singletons outlive every test.
        ZRMXMessageBox::setScriptedAnswers({});
        ZRMXMessageBox::takeAskedTexts();
        ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = false;
        HideEverything();
    }

    void HideEverything()
    {
        mWindow->hide();
        // Clears Qt's active window as well, so nothing counts as active at the start of a test.
        QApplication::setActiveWindow(nullptr);
        // Lets the hide and activation changes be delivered before the test goes on.
        programtest::Pump(20);
    }

    // Shows a window and makes it the active one.
    static void Activate(QWidget* window)
    {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // Activation goes through events, so this waits until Qt reports the window as the active
        // one.
        ASSERT_TRUE(programtest::RunUntil([&] { return QApplication::activeWindow() == window; }));
    }

    static QStringList MenuTexts(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
        return texts;
    }

    ZRMXApplication* mApplication = nullptr;
    MainViewModel* mViewModel = nullptr;
    MainWindow* mWindow = nullptr;
    ZRMXSystemTrayActionsManager* mTray = nullptr;
};

// The context menu from top to bottom, with "--" for each of its three separators; indices 0, 2,
// 3, 5 and 7 are the actions checked by identity below.
const QStringList kMenuTexts = {
    QStringLiteral("Configure Mixora"), QStringLiteral("--"),           QStringLiteral("Close Window"),
    QStringLiteral("Minimize Window"),  QStringLiteral("--"),           QStringLiteral("Preferences\u2026"),
    QStringLiteral("--"),               QStringLiteral("Quit Mixora"),
};

TEST_F(SystemTray, BuildsIconMenuAndViewMenu)
{
    QSystemTrayIcon* icon = mTray->trayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->parent(), mWindow);
    EXPECT_EQ(mTray->contextMenu()->parent(), mWindow);
    EXPECT_EQ(icon->contextMenu(), mTray->contextMenu());
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Mixora"));
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_FALSE(icon->icon().pixmap(16, 16).isNull());
    // The action type is registered with Qt's meta-type system, so it can travel in a QVariant or
    // a queued signal.
    EXPECT_NE(QMetaType::type("ZRMXSystemTrayAction"), QMetaType::UnknownType);
    // Hidden at shutdown; the icon can be set again.
    mTray->setTrayIconVisible(false);
    EXPECT_FALSE(icon->isVisible());
    mTray->setTrayIconVisible(true);
    EXPECT_TRUE(icon->isVisible());
    mTray->onTrayIconToggle();
    // After a toggle the icon must still carry an image.
    EXPECT_FALSE(icon->icon().isNull());

    // Top to bottom; the window actions are the application's own.
    EXPECT_EQ(MenuTexts(mTray->contextMenu()), kMenuTexts);
    const QList<QAction*> actions = mTray->contextMenu()->actions();
    // Asserted rather than expected, so the indexing below never reads past the list.
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[0], mTray->configureAction());
    EXPECT_EQ(actions[2], mApplication->closeWindowAction());
    EXPECT_EQ(actions[3], mApplication->minimizeWindowAction());
    EXPECT_EQ(actions[5], mApplication->preferencesAction());
    EXPECT_EQ(actions[7], mTray->quitAction());
    EXPECT_EQ(mTray->configureAction()->parent(), mTray);
    EXPECT_EQ(mTray->quitAction()->parent(), mTray);
    // The platform's standard Quit key sequence, not a fixed key.
    EXPECT_EQ(mTray->quitAction()->shortcut(), QKeySequence(QKeySequence::Quit));
    // NoRole keeps Qt from moving the action into a platform application menu, so it stays last in
    // this menu.
    EXPECT_EQ(mTray->quitAction()->menuRole(), QAction::NoRole);

    // The main window's menu bar has one "View" menu with the three window
    // actions.
    std::vector<QMenu*> viewMenus;
    // Every menu titled "View" is collected, so a second one made by a rebuild would fail the size
    // check.
    for (QAction* action : mWindow->menuBar()->actions())
        if (action->menu() != nullptr && action->text() == QStringLiteral("View"))
            viewMenus.push_back(action->menu());
    ASSERT_EQ(viewMenus.size(), 1u);
    EXPECT_EQ(viewMenus[0]->actions(),
              (QList<QAction*>{mApplication->closeWindowAction(), mApplication->minimizeWindowAction(),
                               mApplication->preferencesAction()}));
}

TEST_F(SystemTray, ManyRebuildsNeitherDuplicateNorDeleteSharedActions)
{
    // A QPointer turns null when its action is deleted, which catches a rebuild that deletes the
    // shared actions instead of only taking them out of the menu.
    std::vector<QPointer<QAction>> shared = {mTray->configureAction(), mApplication->closeWindowAction(),
                                             mApplication->minimizeWindowAction(), mApplication->preferencesAction(),
                                             mTray->quitAction()};
    std::vector<QPointer<QAction>> oldSeparators;
    // Sixty rebuilds, alternating between a context click (even rounds) and a direct rebuild (odd
    // rounds); each round first records the separators of the current menu.
    for (int i = 0; i < 60; ++i)
    {
        for (QAction* action : mTray->contextMenu()->actions())
            if (action->isSeparator())
                oldSeparators.emplace_back(action);
        if (i % 2 == 0)
            mTray->onTrayIconActivated(QSystemTrayIcon::Context);
        else
            mTray->rebuildContextMenu();
    }
    EXPECT_EQ(MenuTexts(mTray->contextMenu()), kMenuTexts);
    for (const QPointer<QAction>& action : shared)
        EXPECT_FALSE(action.isNull());
    // The separators of earlier menus are gone, not piled up.
    for (const QPointer<QAction>& separator : oldSeparators)
        EXPECT_TRUE(separator.isNull());
    int separators = 0;
    // findChildren also finds actions the menu owns but no longer shows, so 3 means earlier
    // separators were freed, not just removed.
    for (const QAction* action : mTray->contextMenu()->findChildren<QAction*>())
        separators += action->isSeparator() ? 1 : 0;
    EXPECT_EQ(separators, 3);

    // The shared actions still work: "Configure Mixora" brings the window.
    ASSERT_TRUE(mWindow->isHidden());
    // Triggering runs the action's connected slots, which must survive all the rebuilds.
    mTray->configureAction()->trigger();
    EXPECT_TRUE(mWindow->isVisible());
    // And the "View" menu still holds them.
    int viewActions = 0;
    // Counts actions over all menus of the bar; 3 means the rebuilds neither added nor removed
    // any.
    for (QAction* action : mWindow->menuBar()->actions())
        if (action->menu() != nullptr)
            viewActions += action->menu()->actions().size();
    EXPECT_EQ(viewActions, 3);
}

TEST_F(SystemTray, CloseAndMinimizeFollowTheActiveWindow)
{
    QAction* close = mApplication->closeWindowAction();
    QAction* minimize = mApplication->minimizeWindowAction();

    Activate(mWindow);
    // A context click refreshes the enabled state of the two window actions from the active window
    // before the menu shows.
    mTray->onTrayIconActivated(QSystemTrayIcon::Context);
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(minimize->isEnabled());

    // A dialog with a close button only.
    QDialog dialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Activate(&dialog);
    mTray->onTrayIconActivated(QSystemTrayIcon::Context);
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(minimize->isEnabled());
    dialog.hide();

    // No window of the program active: both disabled in the menu that shows.
    mWindow->hide();
    QApplication::setActiveWindow(nullptr);
    // Waits until Qt agrees that no window is active before the menu is built.
    ASSERT_TRUE(programtest::RunUntil([] { return QApplication::activeWindow() == nullptr; }));
    mTray->onTrayIconActivated(QSystemTrayIcon::Context);
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(minimize->isEnabled());
    // Disabled actions stay in the menu; its layout is unchanged.
    EXPECT_EQ(MenuTexts(mTray->contextMenu()), kMenuTexts);
}

TEST_F(SystemTray, ClickAndDoubleClickShowTheWindowOtherReasonsDoNothing)
{
    // Each activation reason, with whether it must show the hidden window.
    const struct
    {
        QSystemTrayIcon::ActivationReason reason;
        bool shows;
    } cases[] = {
        {QSystemTrayIcon::Trigger, true},      {QSystemTrayIcon::DoubleClick, true},
        {QSystemTrayIcon::MiddleClick, false}, {QSystemTrayIcon::Unknown, false},
        {QSystemTrayIcon::Context, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.reason));
        // Hiding before every case means a visible window can only come from this activation.
        HideEverything();
        mTray->onTrayIconActivated(c.reason);
        programtest::Pump(20);
        EXPECT_EQ(mWindow->isVisible(), c.shows);
    }

    // A minimized window comes back, by the tray's own minimize action too.
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick})
    {
        SCOPED_TRACE(static_cast<int>(reason));
        Activate(mWindow);
        mTray->onTrayIconActivated(QSystemTrayIcon::Context);
        // Minimized through the very action the tray menu offers.
        mApplication->minimizeWindowAction()->trigger();
        ASSERT_TRUE(programtest::RunUntil([&] { return mWindow->isMinimized(); }));
        // A middle click must leave the window minimized.
        mTray->onTrayIconActivated(QSystemTrayIcon::MiddleClick);
        programtest::Pump(20);
        EXPECT_TRUE(mWindow->isMinimized());
        mTray->onTrayIconActivated(reason);
        EXPECT_TRUE(programtest::RunUntil([&] { return !mWindow->isMinimized(); }));
        EXPECT_TRUE(mWindow->isVisible());
    }

    // The icon's own signal reaches the slot.
    HideEverything();
    // A direct connection in the same thread runs the slot before emit returns, so no events need
    // pumping.
    emit mTray->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(mWindow->isVisible());
}

TEST_F(SystemTray, FocusPollsFastClosingTheLastWindowPollsSlowly)
{
    QWidget other;
    auto* layout = new QVBoxLayout(&other);
    auto* edit = new QLineEdit;
    auto* edit2 = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(edit2);

    // The checks below show the reader's interval as 0.2 once a widget takes focus, and 1.0 after
    // a restart of the reader or once the last window has closed.
    mViewModel->startHardwareSettingsReader(true);
    Activate(&other);
    edit->setFocus();
    ASSERT_TRUE(programtest::RunUntil([&] { return edit->hasFocus(); }));
    EXPECT_DOUBLE_EQ(mViewModel->hardwareSettingsReaderInterval(), 0.2);

    // Losing focus to nothing changes nothing; the next focus is fast again.
    mViewModel->startHardwareSettingsReader(true);
    edit->clearFocus();
    programtest::Pump(20);
    // The restart leaves the interval at 1.0 and a focus loss to no widget keeps it there; only a
    // new focus makes it 0.2 again.
    EXPECT_DOUBLE_EQ(mViewModel->hardwareSettingsReaderInterval(), 1.0);
    edit2->setFocus();
    ASSERT_TRUE(programtest::RunUntil([&] { return edit2->hasFocus(); }));
    EXPECT_DOUBLE_EQ(mViewModel->hardwareSettingsReaderInterval(), 0.2);
    other.hide();

    // Closing windows while the event loop runs: the last one slows the
    // reader down and does not end the program; the tray icon stays and a
    // click brings the window back.
    bool stillRunning = false;
    bool slowAfterOtherClosed = true;
    double afterLastClosed = 0.0;
    QWidget second;
    // Runs inside the event loop, where closing the last window could end the application; the
    // captured references stay valid because RunEventLoop blocks until the loop ends.
    QTimer::singleShot(0, [&] {
        mWindow->show();
        second.show();
        mViewModel->startHardwareSettingsReader(false);
        second.close();
        // Closing one window while the main one is still shown must not slow the reader.
        slowAfterOtherClosed = mViewModel->hardwareSettingsReaderInterval() > 0.5;
        // "Close Window" closes the active window.
        QApplication::setActiveWindow(mWindow);
        mApplication->closeWindowAction()->trigger();
        afterLastClosed = mViewModel->hardwareSettingsReaderInterval();
        // If closing the last window had ended the loop, exec would return before this timer fires
        // and stillRunning would stay false.
        QTimer::singleShot(50, [&] {
            stillRunning = true;
            QCoreApplication::exit(0);
        });
    });
    // 0 comes from the timer's own exit; -1 would mean the watchdog had to end the loop.
    EXPECT_EQ(programtest::RunEventLoop(), 0);
    EXPECT_TRUE(stillRunning);
    EXPECT_FALSE(slowAfterOtherClosed);
    EXPECT_DOUBLE_EQ(afterLastClosed, 1.0);
    EXPECT_TRUE(mTray->trayIcon()->isVisible());
    EXPECT_TRUE(mWindow->isHidden());
    mTray->onTrayIconActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(mWindow->isVisible());
}

TEST_F(SystemTray, QuitAsksTheQuestionFirst)
{
    Activate(mWindow);
    // A scripted No answers the quit question without showing a dialog.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::No});
    int shouldQuit = 0;
    const auto connection =
        QObject::connect(mWindow, &MainWindow::applicationShouldQuit, [&] { ++shouldQuit; });
    mTray->quitAction()->trigger();
    // Taking the texts also empties the list, so the second part starts with none asked.
    const QStringList asked = ZRMXMessageBox::takeAskedTexts();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked[0], QStringLiteral("Are you sure you want to quit Mixora?"));
    EXPECT_EQ(shouldQuit, 0);
    EXPECT_TRUE(mWindow->isVisible());

    // Agreeing ends the event loop through the clean quit.
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::Yes});
    // Quitting ends the event loop, so the trigger has to run inside it.
    QTimer::singleShot(0, [&] { mTray->quitAction()->trigger(); });
    EXPECT_EQ(programtest::RunEventLoop(), 0);
    EXPECT_EQ(shouldQuit, 1);
    EXPECT_TRUE(mWindow->isHidden());
    // The window outlives the test while the lambda refers to a local counter, so the connection
    // must go.
    QObject::disconnect(connection);
}

TEST_F(SystemTray, QuitWithoutTheQuestionWhenTheUserChoseSo)
{
    Activate(mWindow);
    // With the question suppressed, the scripted No must never be consulted.
    ZRMXCoreCodeHelper::instance()->quitAlertSuppressed = true;
    ZRMXMessageBox::setScriptedAnswers({QMessageBox::No});
    int shouldQuit = 0;
    const auto connection =
        QObject::connect(mWindow, &MainWindow::applicationShouldQuit, [&] { ++shouldQuit; });
    QTimer::singleShot(0, [&] { mTray->quitAction()->trigger(); });
    EXPECT_EQ(programtest::RunEventLoop(), 0);
    EXPECT_EQ(shouldQuit, 1);
    EXPECT_TRUE(ZRMXMessageBox::takeAskedTexts().isEmpty());
    QObject::disconnect(connection);
}

} // namespace
