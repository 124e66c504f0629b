// The Mixora program's entry: decides whether this start ends at once (a
// second instance, a close-all request, an uninstall run) or becomes the
// running instance, then starts the engine and the user interface, runs the
// event loop and shuts down in a fixed order.

#include "MainViewModel.h"
#include "MainWindow.h"
#include "TervaneHelper.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXApplication.h"
#include "ZRMXIpcClient.h"
#include "ZRMXIpcServer.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXProgramEntry.h"
#include "ZRMXScriptedUserInput.h"
#include "ZRMXSystemMessageWindow.h"
#include "ZRMXSystemTrayActionsManager.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "ZRQTApplicationInformation.h"
#include "ZRQTDebugLogsManager.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTWindowsHelper.h"
#include "ZonFileIo.h"

#include "WinElevation.h"
#include "WinLoader.h"
#include "WinUser.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QList>
#include <QSocketNotifier>
#include <QSslSocket>
#include <chrono>
#include <cstdio>
#include <memory>

ZRMX_LOG_CHANNEL("main");

namespace
{
#define MAIN_LOG(...) dbgprintf_(ZON_LOG_DBG, "Mixora", "", "main", __VA_ARGS__)
// The Qt version the program was compiled with.
constexpr const char* kQtBuildVersion = QT_VERSION_STR;

// Whether the process belongs to the built-in Administrators group; a failed
// test counts as no.
bool isAdministrator()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = {{0, 0, 0, 0, 0, SECURITY_NT_AUTHORITY_VALUE}};
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators))
        return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

// With MIXORA_STARTUP_MARKS set (start-up benchmarks, screenshots), the
// first paint of the main window writes "mixora-startup window-painted
// <microseconds>" to standard error, read on the machine's steady clock that
// the starting process reads as well, and each overlay put over the window
// writes "mixora-startup overlay <class name> <microseconds>" when it is
// first polished for showing (its class tells which state the window is
// in). Without the variable nothing is written.
class StartupMarks : public QObject
{
public:
    static bool wanted() { return !qEnvironmentVariableIsEmpty("MIXORA_STARTUP_MARKS"); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !mPainted)
        {
            mPainted = true;
            write("window-painted");
        }
        else if (event->type() == QEvent::ChildPolished)
        {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // Polished again when its style sheet is set: one mark each.
            if (child != nullptr && child->inherits("ZRMXOverlayView") && !mMarked.contains(child))
            {
                mMarked.append(child);
                QObject::connect(child, &QObject::destroyed, this, [this, child] { mMarked.removeAll(child); });
                write(QByteArray("overlay ") + child->metaObject()->className());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void write(const QByteArray& what)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(stderr, "mixora-startup %s %lld\n", what.constData(),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
        std::fflush(stderr);
    }

    bool mPainted = false;
    QList<QObject*> mMarked;
};

// Asks for an elevated start of this executable; true when it was granted.
bool restartElevated()
{
    WCHAR path[260] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 260);
    if (length == 0 || length >= 260)
        return false;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = u"runas";
    info.lpFile = path;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}
} // namespace

int main(int argc, char** argv)
{
    dbgcommand("null");
    dbgcommand("syslog");

    const bool otherInstanceRunning =
        ZRQTWindowsHelper::findOtherProcess(ZRQTApplicationInformation::executableFileName());
    bool runInBackground = false;
    bool testMode = false;
    if (!parseArguments(argc, argv, otherInstanceRunning, runInBackground, testMode))
        return 0;

    if (argc > 1)
    {
        MAIN_LOG("Arguments:");
        for (int i = 0; i < argc; ++i)
            MAIN_LOG("%s", argv[i]);
    }

    ZRQTDebugLogsManager::RotateLogs("Mixora");
    const std::string logFilePath = ZonFileIo_JoinPath(ZRQTApplicationInformation::logsDirectory(), "Mixora0.log");
    dbgcommand(("logfile " + logFilePath).c_str());

    MAIN_LOG("Compiled with Qt %s ; SSL: %s", kQtBuildVersion,
             QSslSocket::sslLibraryBuildVersionString().toUtf8().constData());
    MAIN_LOG("Runtime SSL Supported: %d", QSslSocket::supportsSsl() ? 1 : 0);
    MAIN_LOG("Runtime SSL version used: %s", QSslSocket::sslLibraryVersionString().toUtf8().constData());

    if (otherInstanceRunning)
    {
        MAIN_LOG("Bring other instance to front");
        ZRMXIpcClient* client = ZRMXIpcClient::instance();
        auto application = std::make_unique<QApplication>(argc, argv);
        ZRQTSafeConnect::connect(client, &ZRMXIpcClient::close, application.get(), &QCoreApplication::quit,
                                 Qt::QueuedConnection);
        if (!client->send("1"))
            MAIN_LOG("Could not send signal to other instance for opening then window");
        emit client->close();
        const int code = application->exec();
        application.reset();
        return code;
    }

    if (ZRMXAppHelpers::isTestMode() != testMode)
        ZRMXAppHelpers::setTestMode(testMode);

    const ZRAVResult engine = initializeEngine(logFilePath);
    if (!engine.Succeeded())
        ZRMX_INF("main", "INITIALIZATION OF ENGINE FAILED!");

    TervaneHelper::setupHighDpiScaling();

    // An elevated start replaces this one: nothing is saved, nothing shut down.
    if (!testMode && ZRMXManager::GetZRMXManager()->NeedsAdminPrivileges() && !isAdministrator() && restartElevated())
        return 0;

    const std::string language = localizationLanguage();
    ZRMXApplication application(argc, argv, 0, language);

    // The engine made its device-change and power windows on this thread
    // before the application object existed; their messages waited in the
    // thread's queue and are pumped from the event loop from now on.
    QSocketNotifier windowMessages(MixoraMessageQueueFd(), QSocketNotifier::Read);
    ZRQTSafeConnect::connect(&windowMessages, &QSocketNotifier::activated, &application, [] { MixoraPumpMessages(); });
    // The end of the session (the system's question, the session manager's
    // commit request, SIGTERM) quits without asking, through the main window.
    ZRMXSystemMessageWindow systemMessages;
    // Builds with the tests: a test may act as the user on the window and
    // the tray (nothing in other builds).
    ZRMXScriptedUserInput scriptedInput;

#ifdef MIXORA_CONTROL_PORT_FROM_ENVIRONMENT
    // Builds with the tests only: a test runs the program's control server
    // on a port of its own, so that programs started side by side (and the
    // server's own tests of the default range) do not compete for it.
    {
        bool ok = false;
        const uint controlPort = qEnvironmentVariable("MIXORA_CONTROL_PORT").toUInt(&ok);
        if (ok && controlPort > 0 && controlPort <= 65535)
            MainViewModel::setControlServerPortRange(static_cast<int>(controlPort), static_cast<int>(controlPort));
    }
#endif

    ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout);

    StartupMarks startupMarks;
    // The main view model makes the window (it would at the next line too).
    if (StartupMarks::wanted() && MainViewModel::instance() != nullptr && MainWindow::instance() != nullptr)
        MainWindow::instance()->installEventFilter(&startupMarks);

    if (!runInBackground)
        application.showMainWindow();

    ZRMXIpcServer* server = ZRMXIpcServer::instance();
    ZRQTSafeConnect::connect(server, &ZRMXIpcServer::openWindow, MainViewModel::instance(), &MainViewModel::openWindow);
    ZRQTSafeConnect::connect(server, &ZRMXIpcServer::close, &application, &QCoreApplication::quit,
                             Qt::QueuedConnection);

    MAIN_LOG("Start Mixora App -> Version: %s", QCoreApplication::applicationVersion().toUtf8().constData());
    const int code = application.exec();

    MainViewModel::instance()->saveSettings();
    ZRMXSystemTrayActionsManager::instance()->setTrayIconVisible(false);
    server->stop();
    // Stopped already when the window's quit ran; the other ends of the loop
    // (the IPC close command) come here with it still serving.
    ZRMXWebsocketServerEventManager::instance()->stop();
    ZRMXManager::GetZRMXManager()->Deinit();
    return code;
}
