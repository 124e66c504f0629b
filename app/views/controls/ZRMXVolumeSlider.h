#pragma once

// The fader of the strips and panels: a bubble slider drawn with a knob image
// on a thin white groove, the part below the handle filled rgb(100,100,100)
// and the rest black; disabled, both parts rgb(60,60,60) and the knob grey.
// The sheet is built for the orientation and the pixel ratio ("@2x" knobs
// above 1). GUI thread only.

#include "ZRMXTooltipSlider.h"

#include <QColor>

class ZRMXVolumeSlider : public ZRMXTooltipSlider
{
    Q_OBJECT

public:
    explicit ZRMXVolumeSlider(QWidget* parent = nullptr);

    // Horizontal 8 x 20, vertical 24 x 18, -1 for other orientations.
    int handleWidth() const override;
    int handleHeight() const override;

    virtual QColor fillColor() const;
    virtual QColor trackColor() const;
    virtual QColor disabledTrackColor() const;
    // The knob image for the orientation in ":/images", "_grey" when
    // disabled, as a style-sheet path.
    virtual QString handleImagePath(bool disabled) const;

    // QAbstractSlider's orientation, then the sheet built for it.
    void setOrientation(Qt::Orientation orientation);

    // The fader's sheet for its current orientation.
    QString volumeStyleSheet() const;

private:
    void applyVolumeStyle();
};
