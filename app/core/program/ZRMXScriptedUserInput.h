#pragma once

// Builds with the tests only: the user's acts on the main window and the
// tray, and one look inside, read from the FIFO that the environment
// variable MIXORA_USER_INPUT names, one per line, so that a test can drive
// and inspect the program as a process where it cannot click (offscreen, no
// tray host):
//   "close window"  the window's close button (the window hides)
//   "tray quit"     the tray menu's quit entry
//   "log channels"  writes the program's log channel table to its log, one
//                   line "log channel <index> <name>" per entry in use, then
//                   "log channels: <count>"
// Each act runs on the GUI thread from the event loop, the user's through
// the same widget or action the user would use; unknown lines are ignored.
// Other builds never read the variable. GUI thread only.

#include <QObject>

class QSocketNotifier;

class ZRMXScriptedUserInput : public QObject
{
    Q_OBJECT
public:
    // Starts reading when the build takes scripted input and the variable
    // names a FIFO that can be opened; otherwise does nothing.
    explicit ZRMXScriptedUserInput(QObject* parent = nullptr);
    ~ZRMXScriptedUserInput() override;
    ZRMXScriptedUserInput(const ZRMXScriptedUserInput&) = delete;
    ZRMXScriptedUserInput& operator=(const ZRMXScriptedUserInput&) = delete;

    // Runs one act; false when the line names none.
    static bool perform(const QByteArray& line);

private:
    void readLines();

    int mFd = -1;
    QSocketNotifier* mNotifier = nullptr;
    QByteArray mPending;
};
