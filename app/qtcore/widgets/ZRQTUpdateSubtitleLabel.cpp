/*
 * Styles itself with the update-dialog subtitle sheet when constructed.
 */
#include "ZRQTUpdateSubtitleLabel.h"

#include "ZRQTAppStyle.h"

ZRQTUpdateSubtitleLabel::ZRQTUpdateSubtitleLabel(QWidget* parent) : QLabel(parent)
{
    ZRQTAppStyle::applyUpdateSubtitleLabelStyle(this);
}
