#pragma once

// A bounded wait on the GUI thread: runs its events until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace mixora::apptest
{

// Runs events until done() is true; false after a generous time.
template <class Done>
bool RunUntil(Done done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done())
    {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace mixora::apptest
