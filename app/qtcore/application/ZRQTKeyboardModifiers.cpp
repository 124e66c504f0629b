/*
 * Keeps one process-wide override of the keyboard modifiers. Both reads return it while it is set
 * and otherwise ask QGuiApplication; setOverride and clearOverride each replace the whole value.
 */
#include "ZRQTKeyboardModifiers.h"

#include <QGuiApplication>

namespace
{

struct Override
{
    bool set = false;
    Qt::KeyboardModifiers modifiers;
};

Override& TheOverride()
{
    // The default value is unset, so every read goes to Qt until a test sets the override.
    static Override value;
    return value;
}

} // namespace

Qt::KeyboardModifiers ZRQTKeyboardModifiers::queryKeyboardModifiers()
{
    const Override& value = TheOverride();
    return value.set ? value.modifiers : QGuiApplication::queryKeyboardModifiers();
}

Qt::KeyboardModifiers ZRQTKeyboardModifiers::keyboardModifiers()
{
    const Override& value = TheOverride();
    return value.set ? value.modifiers : QGuiApplication::keyboardModifiers();
}

void ZRQTKeyboardModifiers::setOverride(Qt::KeyboardModifiers modifiers)
{
    TheOverride() = Override{true, modifiers};
}

void ZRQTKeyboardModifiers::clearOverride()
{
    TheOverride() = Override{};
}
