/*
 * Turns outside requests to end the program into a WM_QUERYENDSESSION message. A hidden popup
 * window receives system messages, and a SIGTERM or the session manager's commit-data request is
 * sent to that window as an end-session query. windowProc offers each message first to the event
 * dispatcher's native filters, then to the main window's nativeEvent, and only then to default
 * handling. SIGTERM reaches the GUI thread through a non-blocking pipe that a socket notifier
 * watches, because the signal handler itself only writes a byte.
 */
#include "ZRMXSystemMessageWindow.h"

#include "MainWindow.h"
#include "ZRMXLog.h"
#include "ZRQTSafeConnect.h"

#include "WinSync.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

ZRMX_LOG_CHANNEL("main");

namespace
{

constexpr const char16_t* kClassName = u"MixoraSystemMessageWindow";
// The event type under which Qt hands a window's MSG to nativeEvent.
const QByteArray kMessageEventType = QByteArrayLiteral("windows_generic_MSG");

// The pipe from the SIGTERM handler to the event loop: the handler writes
// one byte to its write end; -1 while no handler is installed.
int sTerminationPipe[2] = {-1, -1};
// Atomic so that the handler reads the write end without a lock; at -1 the handler does nothing.
std::atomic<int> sTerminationWriteFd{-1};
struct sigaction sPreviousTermination = {};

void OnTerminationSignal(int)
{
    // Only async-signal-safe calls here; errno is the interrupted code's.
    const int savedErrno = errno;
    const int fd = sTerminationWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0)
    {
        const char byte = 1;
        (void)!::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool InstallTerminationHandler()
{
    // Only one handler at a time: a second object finds the pipe already open and gets false.
    if (sTerminationPipe[0] >= 0)
        return false;
    if (::pipe2(sTerminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        sTerminationPipe[0] = sTerminationPipe[1] = -1;
        return false;
    }
    // Published before sigaction, so a signal that comes right after installation already finds
    // the pipe.
    sTerminationWriteFd.store(sTerminationPipe[1]);
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &sPreviousTermination) != 0)
    {
        sTerminationWriteFd.store(-1);
        ::close(sTerminationPipe[0]);
        ::close(sTerminationPipe[1]);
        sTerminationPipe[0] = sTerminationPipe[1] = -1;
        return false;
    }
    return true;
}

// Restores the earlier SIGTERM action first, then withdraws the write end from the handler, and
// only then closes both ends and marks the pipe as not installed.
void RemoveTerminationHandler()
{
    ::sigaction(SIGTERM, &sPreviousTermination, nullptr);
    sTerminationWriteFd.store(-1);
    ::close(sTerminationPipe[0]);
    ::close(sTerminationPipe[1]);
    sTerminationPipe[0] = sTerminationPipe[1] = -1;
}

} // namespace

ZRMXSystemMessageWindow::ZRMXSystemMessageWindow(QObject* parent) : QObject(parent)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &ZRMXSystemMessageWindow::windowProc;
    windowClass.lpszClassName = kClassName;
    mClassRegistered = RegisterClassExW(&windowClass) != 0;
    // A class already registered in this process still lets the window be made; mClassRegistered
    // stays false in that case, so this object's destructor does not unregister it.
    if (mClassRegistered || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        mWindow = CreateWindowExW(0, kClassName, u"Mixora", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (mWindow == nullptr)
        ZRMX_ERR("ZRMXSystemMessageWindow::ZRMXSystemMessageWindow",
                 "Could not make the system message window (error %u)", static_cast<unsigned>(GetLastError()));

    mHandlesTermination = InstallTerminationHandler();
    if (mHandlesTermination)
    {
        mTerminationNotifier = new QSocketNotifier(sTerminationPipe[0], QSocketNotifier::Read, this);
        ZRQTSafeConnect::connect(mTerminationNotifier, &QSocketNotifier::activated, this,
                                 &ZRMXSystemMessageWindow::onTerminationSignal);
    }
    else
        ZRMX_ERR("ZRMXSystemMessageWindow::ZRMXSystemMessageWindow", "Could not handle SIGTERM");

    // The manager is not needed: the quit saves through the normal shutdown.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        ZRQTSafeConnect::connect(application, &QGuiApplication::commitDataRequest, this,
                                 [this] { endSession(ENDSESSION_LOGOFF); });
}

ZRMXSystemMessageWindow::~ZRMXSystemMessageWindow()
{
    if (mHandlesTermination)
    {
        // The notifier is deleted before the pipe it watches is closed.
        delete mTerminationNotifier;
        RemoveTerminationHandler();
    }
    if (mWindow != nullptr)
        DestroyWindow(mWindow);
    if (mClassRegistered)
        UnregisterClassW(kClassName, nullptr);
}

LRESULT ZRMXSystemMessageWindow::endSession(LPARAM reason)
{
    if (mWindow != nullptr)
        return SendMessageW(mWindow, WM_QUERYENDSESSION, 0, reason);
    // Without a window, windowProc is called directly with a null handle, so the same filters
    // still see the query.
    return windowProc(nullptr, WM_QUERYENDSESSION, 0, reason);
}

LRESULT CALLBACK ZRMXSystemMessageWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{hwnd, message, wParam, lParam, 0, {0, 0}};
    long result = 0;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        if (dispatcher->filterNativeEvent(kMessageEventType, &msg, &result))
            return result;
    if (MainWindow* window = MainWindow::instance())
        if (window->nativeEvent(kMessageEventType, &msg, &result))
            return result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void ZRMXSystemMessageWindow::onTerminationSignal()
{
    // Several signals before the loop came round ask once.
    char bytes[64];
    // The read end is non-blocking, so the loop ends once the pipe is empty.
    while (::read(sTerminationPipe[0], bytes, sizeof bytes) > 0)
    {
    }
    ZRMX_INF("ZRMXSystemMessageWindow::onTerminationSignal", "SIGTERM received");
    // SIGTERM asks as an application close, whereas the session manager's request asks as a
    // logoff.
    endSession(ENDSESSION_CLOSEAPP);
}
