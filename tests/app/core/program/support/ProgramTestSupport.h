#pragma once

// The one application object of the program tests, and a bounded wait that
// runs the GUI thread's events.

#include "../../../support/EventWait.h"

#include <QCoreApplication>
#include <functional>

class ZRMXApplication;

namespace programtest
{

// Made on the first call, never destroyed.
ZRMXApplication* Application();

using mixora::apptest::RunUntil;

// Runs the application's event loop, with first (if given) as its first
// step, until it quits: the loop's code, or -1 when it had to be ended after
// a generous time.
int RunEventLoop(const std::function<void()>& first = {});

// Runs events for a short while (lets other threads act; never a check).
void Pump(int milliseconds);

// Open descriptors of this process.
int OpenDescriptorCount();

} // namespace programtest
