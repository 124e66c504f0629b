/*
 * Applies the library's push-button style sheet when constructed.
 */
#include "ZRQTStyledPushButton.h"

#include "ZRQTAppStyle.h"

ZRQTStyledPushButton::ZRQTStyledPushButton(QWidget* parent) : QPushButton(parent)
{
    ZRQTAppStyle::applyPushButtonStyle(this);
}
