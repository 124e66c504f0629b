#pragma once

// A bounded wait on the GUI thread: runs its events until a condition holds.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace mixora::apptest
{

// Runs events until done() is true; false after a generous time. Between
// tests of the condition the thread sleeps in its event dispatcher until an
// event comes, and a tick of a millisecond wakes it for conditions that
// other threads change without an event: the wait leaves the processor to
// the threads (and processes) it waits for instead of spinning.
template <class Done>
bool RunUntil(Done done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    const bool dispatching = QAbstractEventDispatcher::instance() != nullptr;
    if (dispatching)
        tick.start(1);
    while (!done())
    {
        if (clock.elapsed() > timeoutMs)
            return false;
        if (dispatching)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace mixora::apptest
