#include "MainWindow.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXLog.h"
#include "ZRMXMessageBox.h"
#include "ZRMXSystemTrayActionsManager.h"
#include "ZRQTApplication.h"

#include "WinUser.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QShowEvent>

ZRMX_LOG_CHANNEL("MainWindow");

namespace
{
MainWindow* s_instance = nullptr;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    s_instance = this;
    setWindowTitle(QStringLiteral("Mixora"));
    resize(960, 600);
    ZRMXSystemTrayActionsManager::instance()->rebuildContextMenu();
}

MainWindow::~MainWindow()
{
    if (s_instance == this)
        s_instance = nullptr;
}

MainWindow* MainWindow::instance()
{
    return s_instance;
}

void MainWindow::CleanlyQuitApplication()
{
    ZRMX_INF("MainWindow::CleanlyQuitApplication", "Application should quit");
    emit applicationShouldQuit();
    ZRMXAppHelpers::setMainWindowGeometry(saveGeometry());
    ZRMXAppHelpers::setMainWindowState(saveState());
    close();
    if (auto* app = qobject_cast<ZRQTApplication*>(QCoreApplication::instance()))
        app->hidePreferences();
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    // Every event loop that starts drops the posted Quit events (Qt does so),
    // so a message box or a wait opened before the loop delivers it would
    // swallow the quit. The queued call ends the loops all the same; it runs
    // with the Quit event when nothing dropped it, and quitting twice at that
    // point changes nothing.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::onQuitEvent()
{
    // The user may have chosen not to be asked again; a quit while the
    // question is open (another start's close request) ends the box unanswered.
    ZRMXCoreCodeHelper* shared = ZRMXCoreCodeHelper::instance();
    if (!shared->quitAlertSuppressed)
    {
        bool dontAskAgain = false;
        const int answer = ZRMXMessageBox::showMessageBox(
            this, tr("Are you sure you want to quit Mixora?"), QString(), tr("Quit"), tr("Cancel"), true,
            tr("Don't ask me again"), &dontAskAgain, true, ZRMXMessageBox::Question, false);
        if (answer != QMessageBox::Yes)
            return;
        if (dontAskAgain)
            shared->quitAlertSuppressed = true;
    }
    CleanlyQuitApplication();
}

bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    const auto* msg = static_cast<const MSG*>(message);
    if (eventType == "windows_generic_MSG" && msg != nullptr && msg->message == WM_QUERYENDSESSION)
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainWindow::nativeEvent", "System quits Mixora application.");
        CleanlyQuitApplication();
    }
    return QMainWindow::nativeEvent(eventType, message, result);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (mReadyForUseAnnounced)
        return;
    mReadyForUseAnnounced = true;
    emit readyForUse();
}
