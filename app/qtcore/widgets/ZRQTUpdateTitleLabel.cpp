/*
 * Styles itself with the update-dialog title sheet when constructed.
 */
#include "ZRQTUpdateTitleLabel.h"

#include "ZRQTAppStyle.h"

ZRQTUpdateTitleLabel::ZRQTUpdateTitleLabel(QWidget* parent) : QLabel(parent)
{
    ZRQTAppStyle::applyUpdateTitleLabelStyle(this);
}
