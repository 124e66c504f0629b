/*
 * Builds a click-focus swatch button that starts out styled in white.
 */
#include "ZRQTColorButton.h"

#include "ZRQTAppStyle.h"

ZRQTColorButton::ZRQTColorButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    ZRQTAppStyle::applyColorButtonStyle(this, Qt::white);
}
