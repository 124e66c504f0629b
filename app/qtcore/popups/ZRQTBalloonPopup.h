#pragma once

// A popup drawn as a speech balloon: a rounded body with a triangular arrow
// whose tip touches the anchor, on the side where the popup was placed.
// GUI thread only.

#include "ZRQTPopup.h"

struct ZRQTBalloonStyle
{
    int arrowSize = 0;      // pixels: the arrow's half-width and depth unit
    double strokeWidth = 0; // pixels: the outline that softens the shape
    int margin = 0;         // pixels around the content
    int cornerRadius = 0;   // pixels
};

class ZRQTBalloonPopup : public ZRQTPopup
{
    Q_OBJECT

public:
    explicit ZRQTBalloonPopup(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Also sets the popup margins to the style's margin on every side.
    void setBalloonStyle(const ZRQTBalloonStyle& style);
    ZRQTBalloonStyle balloonStyle() const { return mStyle; }

    QPainterPath shape() override;
    QMargins shapeMargins() override;

private:
    ZRQTBalloonStyle mStyle;
};
