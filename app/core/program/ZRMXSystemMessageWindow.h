#pragma once

// The program's hidden window for the system's messages. On Windows the main
// window's native window receives them; here the main window has none, so
// this window, made on the GUI thread, hands each of its messages to the
// main window's nativeEvent (after the application's native event filters),
// as Qt does for a native window. Its messages arrive while the GUI thread's
// message queue is pumped (the program's entry does it from the event loop).
//
// The end of the session reaches the main window through it: the system's
// WM_QUERYENDSESSION, and on Linux, where no system sends that, the session
// manager's commit request (QGuiApplication::commitDataRequest) and SIGTERM,
// which ask the same question. SIGTERM is taken through a pipe that the
// signal handler writes to and the event loop reads, so the question is
// always asked on the GUI thread; a SIGTERM that comes after the event loop
// has ended does nothing.
//
// One at a time in a process (a second one leaves SIGTERM alone). GUI
// thread only.

#include "WinUser.h"

#include <QObject>

class QSocketNotifier;

class ZRMXSystemMessageWindow : public QObject
{
    Q_OBJECT
public:
    explicit ZRMXSystemMessageWindow(QObject* parent = nullptr);
    ~ZRMXSystemMessageWindow() override;

    // The hidden window; null when it could not be made (logged), in which
    // case the end of the session is handed to the main window directly.
    HWND handle() const { return mWindow; }

    // Asks the main window whether the session may end (WM_QUERYENDSESSION
    // with the reason: 0 for a shutdown, else ENDSESSION_ flags); the
    // answer, TRUE unless the main window vetoes.
    LRESULT endSession(LPARAM reason);

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void onTerminationSignal();

    bool mClassRegistered = false;
    HWND mWindow = nullptr;
    bool mHandlesTermination = false;
    QSocketNotifier* mTerminationNotifier = nullptr;
};
