#pragma once

// A translucent, shape-masked top-level widget that wraps one content widget
// and places itself against an edge of an anchor widget. Everything outside
// its shape is neither painted nor clickable. GUI thread only.
//
// Directions: 0 none (the popup stays where it is), 1 below the anchor,
// 2 above it, 3 right of it, 4 left of it.
//
// The popup keeps to the available area of the anchor's screen: where it
// would cross that area's edge on its side of the anchor, it opens on the
// opposite side instead (when there is more room there), and where it would
// cross it along the anchor's edge, it moves along that edge while its
// arrow stays at the anchor.

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QPoint>
#include <QWidget>

class ZRQTPopup : public QWidget
{
    Q_OBJECT

public:
    enum Direction
    {
        DirectionNone = 0,
        DirectionBelow = 1,
        DirectionAbove = 2,
        DirectionRight = 3,
        DirectionLeft = 4
    };

    explicit ZRQTPopup(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The popup becomes the content's parent.
    void setContentWidget(QWidget* widget);
    QWidget* contentWidget() const { return mContentWidget; }
    // Also places the arrow on that side again, in the middle of its edge
    // (the content's margins stay as the first show made them).
    void setDirection(int direction);
    int direction() const { return mDirection; }
    // The side of the anchor the popup was placed on: its direction, or the
    // opposite one where only that kept it on the screen.
    int placedDirection() const { return mPlacedDirection; }
    // How far the arrow's tip lies from the middle of the popup's edge that
    // faces the anchor (along x above or below the anchor, along y beside
    // it): not 0 where the popup moved along that edge to stay on the
    // screen.
    int arrowOffset() const { return mArrowOffset; }
    void setBackgroundColor(const QColor& color);
    void setMargins(const QMargins& margins);
    QMargins margins() const { return mMargins; }
    // The point of the anchor's edge where the arrow's tip is, in global
    // coordinates.
    QPoint anchorPoint() const { return mAnchorPoint; }

    // Places the popup against the anchor and shows it; an already visible
    // popup only moves.
    void showAt(QWidget* anchor);

    virtual QPainterPath shape();
    virtual QMargins shapeMargins();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The least distance between the arrow's tip and either end of the
    // popup's edge when the popup moves along the anchor's edge (0 by
    // default: the tip may go anywhere along the edge).
    void setArrowInset(int inset);

private:
    void reposition();
    void updateMask();

    QWidget* mContentWidget = nullptr;
    QMargins mMargins;
    QColor mBackgroundColor = Qt::black;
    QPoint mAnchorPoint;
    int mDirection = DirectionNone;
    // Whether showAt placed the popup; the anchor's rectangle and its
    // screen's available area (global) at the last showAt (an empty area
    // keeps nothing on the screen).
    bool mAnchored = false;
    QRect mAnchorRect;
    QRect mScreenArea;
    int mPlacedDirection = DirectionNone;
    // Whether the popup was placed on the side opposite its direction.
    bool mTurned = false;
    int mArrowOffset = 0;
    int mArrowInset = 0;
};
