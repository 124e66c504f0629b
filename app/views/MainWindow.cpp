/*
 * The main window registers itself as the instance that instance() returns, asks before quitting,
 * and on a confirmed quit announces it, saves its geometry and state, closes, and posts a quit
 * event to the application. Its first show emits readyForUse, once.
 */
#include "MainWindow.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXLog.h"
#include "ZRMXMessageBox.h"
#include "ZRMXSystemTrayActionsManager.h"
#include "ZRQTApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QShowEvent>

ZRMX_LOG_CHANNEL("MainWindow");

namespace
{
// Set by the newest window and cleared only by that same window's destructor.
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
    // Emitted before the window closes, so receivers still find it open.
    emit applicationShouldQuit();
    ZRMXAppHelpers::setMainWindowGeometry(saveGeometry());
    ZRMXAppHelpers::setMainWindowState(saveState());
    close();
    if (auto* app = qobject_cast<ZRQTApplication*>(QCoreApplication::instance()))
        app->hidePreferences();
    // Posted, not sent: the application quits once the current event has been handled.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
}

void MainWindow::onQuitEvent()
{
    const int answer = ZRMXMessageBox::showMessageBox(this, tr("Are you sure you want to quit Mixora?"), QString(),
                                                      tr("Quit"), tr("Cancel"), false, QString(), nullptr, true,
                                                      ZRMXMessageBox::Question, false);
    if (answer == QMessageBox::Yes)
        CleanlyQuitApplication();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (mReadyForUseAnnounced)
        return;
    mReadyForUseAnnounced = true;
    emit readyForUse();
}
