#pragma once

// QTest's mouse functions as a user's mouse acts: through the window system
// layer, so that a move carries the buttons held (a drag), a double-click is
// press, release, press, release, and the widget under the mouse (or the one
// that grabbed it) gets the events. Include this instead of <QTest>; the
// widget must be in a shown window.

#ifndef QTEST_QPA_MOUSE_HANDLING
#define QTEST_QPA_MOUSE_HANDLING
#endif
#include <QTest>
