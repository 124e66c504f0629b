#pragma once

// The program's reads of the keyboard modifiers. Views and view models ask
// here instead of QGuiApplication, so that a test can say which keys are
// held: the offscreen platform only knows the modifiers of the last event it
// delivered. GUI thread only.

#include <Qt>

namespace ZRQTKeyboardModifiers
{

// The modifiers held right now (QGuiApplication::queryKeyboardModifiers).
Qt::KeyboardModifiers queryKeyboardModifiers();
// The modifiers of the last input event (QGuiApplication::keyboardModifiers).
Qt::KeyboardModifiers keyboardModifiers();

// While set, both reads answer the given modifiers (tests).
void setOverride(Qt::KeyboardModifiers modifiers);
void clearOverride();

} // namespace ZRQTKeyboardModifiers
