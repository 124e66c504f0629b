#pragma once

// The keyboard-modifier seam of the tests: while an object of this class
// lives, the program's modifier reads (ZRQTKeyboardModifiers, live and last
// event alike) answer the given modifiers. The offscreen platform knows only
// the modifiers of the last event, so a test says here which keys are held.

#include "ZRQTKeyboardModifiers.h"

namespace mixora::apptest
{

class HeldModifiers
{
public:
    explicit HeldModifiers(Qt::KeyboardModifiers modifiers) { ZRQTKeyboardModifiers::setOverride(modifiers); }
    ~HeldModifiers() { ZRQTKeyboardModifiers::clearOverride(); }
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;
};

} // namespace mixora::apptest
