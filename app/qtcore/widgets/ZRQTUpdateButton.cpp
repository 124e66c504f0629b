/*
 * Styles itself with the update-dialog button sheet when constructed.
 */
#include "ZRQTUpdateButton.h"

#include "ZRQTAppStyle.h"

ZRQTUpdateButton::ZRQTUpdateButton(QWidget* parent) : QPushButton(parent)
{
    ZRQTAppStyle::applyUpdateButtonStyle(this);
}
