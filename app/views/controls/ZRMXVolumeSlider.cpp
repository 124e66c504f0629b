/*
 * Builds the fader's style sheet from its virtual parts, the handle sizes, three colours and two
 * knob images, and applies it at construction and whenever setOrientation is called through this
 * class.
 */
#include "ZRMXVolumeSlider.h"

#include "TervaneHelper.h"

ZRMXVolumeSlider::ZRMXVolumeSlider(QWidget* parent) : ZRMXTooltipSlider(parent)
{
    // During construction virtual calls reach this class's own versions, so a subclass's
    // overridden parts first enter the sheet when setOrientation is called.
    applyVolumeStyle();
}

int ZRMXVolumeSlider::handleWidth() const
{
    // Also used by the bubble: horizontal, it sits 8 + 8 = 16 px above the slider.
    if (orientation() == Qt::Horizontal)
        return 8;
    if (orientation() == Qt::Vertical)
        return 24;
    return -1;
}

int ZRMXVolumeSlider::handleHeight() const
{
    if (orientation() == Qt::Horizontal)
        return 20;
    if (orientation() == Qt::Vertical)
        return 18;
    return -1;
}

QColor ZRMXVolumeSlider::fillColor() const
{
    return QColor(100, 100, 100);
}

QColor ZRMXVolumeSlider::trackColor() const
{
    return QColor(0, 0, 0);
}

QColor ZRMXVolumeSlider::disabledTrackColor() const
{
    return QColor(60, 60, 60);
}

QString ZRMXVolumeSlider::handleImagePath(bool disabled) const
{
    // For an orientation other than the two, the base stays empty.
    std::string base;
    if (orientation() == Qt::Horizontal)
        base = "sliderKnob_horizontal";
    else if (orientation() == Qt::Vertical)
        base = "sliderKnob_vertical";
    if (disabled)
        base += "_grey";
    // The helper turns the base into a png file for this widget under ":/images"; a "@2x" in the
    // result gets a backslash before it goes into url().
    QString path = QString::fromStdString(TervaneHelper::imageFilePathForWidget(this, base, ":/images", "png"));
    path.replace(QLatin1String("@2x"), QLatin1String("\\@2x"));
    return path;
}

void ZRMXVolumeSlider::setOrientation(Qt::Orientation orientation)
{
    // QAbstractSlider::setOrientation is not virtual, so a call through a base pointer sets the
    // orientation without rebuilding the sheet.
    QAbstractSlider::setOrientation(orientation);
    applyVolumeStyle();
}

QString ZRMXVolumeSlider::volumeStyleSheet() const
{
    // %1 and %2 are the normal and grey knobs, %3 the fill, %4 the track, %5 the disabled track,
    // %6 and %7 the handle width and height. The vertical rules give sub-page and add-page the
    // opposite colours from the horizontal ones.
    return QStringLiteral(
               "QSlider::groove:horizontal {\tbackground: white;\theight: 4px;\tmargin: 0px 0px 0px 0px;}"
               "QSlider::handle:horizontal {\timage: url(\"%1\");\twidth: %6px;\tmargin: -13px 0px;}"
               "QSlider::handle:horizontal:disabled {\timage: url(\"%2\");\twidth: %6px;\tmargin: -13px 0px;}"
               "QSlider::add-page:horizontal { background: %4 }"
               "QSlider::add-page:horizontal:disabled { background: %5 }"
               "QSlider::sub-page:horizontal { background: %3 }"
               "QSlider::sub-page:horizontal:disabled { background: %5 }"
               "QSlider::groove:vertical {\tbackground: white;\twidth: 4px;\tmargin: -4px 0px -8px 0px;}"
               "QSlider::handle:vertical {\timage: url(\"%1\");\theight: %7px;\tmargin: 0px -12px;}"
               "QSlider::handle:vertical:disabled {\timage: url(\"%2\");\theight: %7px;\tmargin: 0px -12px;}"
               "QSlider::add-page:vertical { background: %3 }"
               "QSlider::add-page:vertical:disabled { background: %5 }"
               "QSlider::sub-page:vertical { background: %4 }"
               "QSlider::sub-page:vertical:disabled { background: %5 }")
        .arg(handleImagePath(false))
        .arg(handleImagePath(true))
        .arg(fillColor().name())
        .arg(trackColor().name())
        .arg(disabledTrackColor().name())
        .arg(handleWidth())
        .arg(handleHeight());
}

void ZRMXVolumeSlider::applyVolumeStyle()
{
    // Replaces whatever sheet the widget had before.
    setStyleSheet(volumeStyleSheet());
}
