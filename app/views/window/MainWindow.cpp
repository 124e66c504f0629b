#include "MainWindow.h"

#include "ui_MainWindow.h"

#include "OutputView.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXApplicationSettings.h"
#include "ZRMXChannelListView.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMessageBox.h"
#include "ZRMXStyle.h"
#include "ZRMXSystemTrayActionsManager.h"
#include "ZRQTApplication.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTWindowsHelper.h"

#include "WinUser.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

ZRMX_LOG_CHANNEL("MainWindow");

namespace
{
MainWindow* s_instance = nullptr;

ZRQTSVGIconDescription HeaderIcon(const char* fileName)
{
    ZRQTSVGIconDescription icon(QLatin1String(fileName), false);
    ZRMXStyle::popoverIconColors(icon);
    return icon;
}
} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), mUi(std::make_unique<Ui::MainWindow>())
{
    mUi->setupUi(this);
    mUi->channelList->setBackgroundColor(ZRMXStyle::darkColor());
    QMargins margins = mUi->outputsLabelLayout->contentsMargins();
    margins.setBottom(9);
    mUi->outputsLabelLayout->setContentsMargins(margins);

    s_instance = this;
    setFixedWidth(FixedWidth);

    ZRQTSafeConnect::connect(mUi->buttonOpenPreferences, &QAbstractButton::clicked, this,
                             &MainWindow::openPreferencesClicked);
    ZRQTSafeConnect::connect(mUi->buttonWinOpenSoundSettings, &QAbstractButton::clicked, this,
                             &MainWindow::openSoundSettingsClicked);
    // Making one mix the listened one turns the other strip's switch off.
    ZRQTSafeConnect::connect(mUi->outputViewLocalMix, &OutputView::outputTypeListenedToChanged,
                             mUi->outputViewStreamMix, &OutputView::monitorSwitched);
    ZRQTSafeConnect::connect(mUi->outputViewStreamMix, &OutputView::outputTypeListenedToChanged,
                             mUi->outputViewLocalMix, &OutputView::monitorSwitched);
    // Queued, so that the question never runs inside the emission itself.
    mQuitConnection = ZRQTSafeConnect::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                                               &MainWindow::onQuitEvent, Qt::QueuedConnection);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());

    setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    const QString headerStyle = QStringLiteral("QLabel { color: %1; font-size: %2px bold }")
                                    .arg(ZRMXStyle::midGreyColor().name())
                                    .arg(ZRMXStyle::defaultFontSize());
    mUi->inputsLabel->setStyleSheet(headerStyle);
    mUi->outputsLabel->setStyleSheet(headerStyle);

    mUi->buttonOpenPreferences->setIconDescription(HeaderIcon("preferences.svg"));
    // The system's page of app volumes and devices exists from build 18362.
    if (ZRQTWindowsHelper::isWindowsBuildAtLeast18362())
    {
        mUi->buttonWinOpenSoundSettings->setIconDescription(HeaderIcon("winSoundSettings.svg"));
    }
    else
    {
        delete mUi->buttonWinOpenSoundSettings;
        mUi->buttonWinOpenSoundSettings = nullptr;
    }

    mUi->outputViewLocalMix->setOutputMixerType(1);
    mUi->outputViewStreamMix->setOutputMixerType(2);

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

ZRMXChannelListView* MainWindow::channelList() const
{
    return mUi->channelList;
}

OutputView* MainWindow::localMixOutputView() const
{
    return mUi->outputViewLocalMix;
}

OutputView* MainWindow::streamMixOutputView() const
{
    return mUi->outputViewStreamMix;
}

ZRQTSVGIconButton* MainWindow::preferencesButton() const
{
    return mUi->buttonOpenPreferences;
}

ZRQTSVGIconButton* MainWindow::soundSettingsButton() const
{
    return mUi->buttonWinOpenSoundSettings;
}

void MainWindow::enableControls(bool enable)
{
    ZRMX_DBG("MainWindow::enableControls", "%s",
             enable ? "Enable main window controls" : "Disable main window controls");
    mUi->outputViewLocalMix->setControlsEnabled(enable);
    mUi->outputViewStreamMix->setControlsEnabled(enable);
    mUi->channelList->enableControls(enable);
}

void MainWindow::setListenedOutputType(MonitorOutputType type)
{
    mUi->outputViewLocalMix->monitorSwitched(type);
    mUi->outputViewStreamMix->monitorSwitched(type);
}

void MainWindow::bringWindowToFront()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::show()
{
    QWidget::show();
    if (mShownOnce)
        return;
    mShownOnce = true;

    const QByteArray geometry = ZRMXAppHelpers::mainWindowGeometry();
    if (geometry.isEmpty())
    {
        // First run: the window with its frame in the centre of the screen
        // it would appear on, or of the primary screen when none holds its
        // corner.
        QRect frame = frameGeometry();
        QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        if (screen != nullptr)
        {
            frame.moveCenter(screen->geometry().center());
            move(frame.topLeft());
        }
        return;
    }
    restoreGeometry(geometry);
    const QByteArray state = ZRMXAppHelpers::mainWindowState();
    if (!state.isEmpty())
        restoreState(state);
}

void MainWindow::saveGeometryAndState()
{
    ZRMXAppHelpers::setMainWindowGeometry(saveGeometry());
    ZRMXAppHelpers::setMainWindowState(saveState(0));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveGeometryAndState();
    emit mainWindowClosed();
    // Accepted: the window hides, the program goes on in the tray.
    QWidget::closeEvent(event);
}

void MainWindow::CleanlyQuitApplication()
{
    ZRMX_INF("MainWindow::CleanlyQuitApplication", "Application should quit");
    emit applicationShouldQuit();
    saveGeometryAndState();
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
    // aboutToQuit comes after the application's event loop has returned:
    // the quit is decided and under way. A question then could keep nothing
    // running, and a box opened from a later event turn (a wait after the
    // loop, the next loop of the same process) would block on a program
    // that is ending, or take a leftover quit for a new one.
    if (sender() == QCoreApplication::instance())
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainWindow::onQuitEvent", "Application already quitting.");
        return;
    }
    // A failed read keeps the defaults, which ask. A "Don't ask me again"
    // given in this run is not saved yet; it counts as well.
    ZRMX_Settings::ZRMXApplicationSettings settings;
    ZRMXManager::GetZRMXManager()->GetApplicationSettings(settings);
    ZRMXCoreCodeHelper* shared = ZRMXCoreCodeHelper::instance();
    bool dontAskAgain = false;
    if (!settings.GetDontShowAlertOnQuit() && !shared->quitAlertSuppressed)
    {
        const int answer = ZRMXMessageBox::showMessageBox(this, tr("Are you sure you want to quit Mixora?"),
                                                          tr("You need to keep Mixora running to stay in the mix."),
                                                          tr("Quit"), tr("Cancel"), true, tr("Don't ask me again"),
                                                          &dontAskAgain, false, ZRMXMessageBox::Warning, false);
        if (answer != QMessageBox::Yes)
            return;
    }
    // The coming aboutToQuit does not ask again.
    QObject::disconnect(mQuitConnection);
    if (dontAskAgain)
        shared->quitAlertSuppressed = true;
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainWindow::onQuitEvent", "User quit Mixora application.");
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
