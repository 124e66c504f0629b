#pragma once

// The one application object of the program tests, and a bounded wait that
// runs the GUI thread's events.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

class ZRMXApplication;

namespace programtest
{

// Made on the first call, never destroyed.
ZRMXApplication* Application();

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

// Runs events for a short while (lets other threads act; never a check).
void Pump(int milliseconds);

// Open descriptors of this process.
int OpenDescriptorCount();

} // namespace programtest
