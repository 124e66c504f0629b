/*
 * Checks that modifiers held through the test support override both the live query and the
 * last-event read, and that releasing them brings back the platform's own answers, captured before
 * any are held.
 */
#include "ZRQTKeyboardModifiers.h"

#include "support/KeyboardModifiers.h"
#include "support/QtCoreTestApplication.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace
{

TEST(ZRQTKeyboardModifiers, HeldModifiersAnswerBothReadsUntilReleased)
{
    mixora::test::TestApplication();
    const Qt::KeyboardModifiers live = QGuiApplication::queryKeyboardModifiers();
    const Qt::KeyboardModifiers last = QGuiApplication::keyboardModifiers();
    for (const Qt::KeyboardModifiers held :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier,
          Qt::KeyboardModifiers(Qt::NoModifier)})
    {
        {
            // The keys are held only for this inner scope. NoModifier is among the cases so that
            // an empty held set is checked as well.
            mixora::apptest::HeldModifiers keys(held);
            EXPECT_EQ(held, ZRQTKeyboardModifiers::queryKeyboardModifiers());
            EXPECT_EQ(held, ZRQTKeyboardModifiers::keyboardModifiers());
        }
        // Released: the platform's answers again.
        EXPECT_EQ(live, ZRQTKeyboardModifiers::queryKeyboardModifiers());
        EXPECT_EQ(last, ZRQTKeyboardModifiers::keyboardModifiers());
    }
}

} // namespace
