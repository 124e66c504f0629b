#pragma once

// A translucent, shape-masked top-level widget that wraps one content widget
// and places itself against an edge of an anchor widget. Everything outside
// its shape is neither painted nor clickable. GUI thread only.
//
// Directions: 0 none (the popup stays where it is), 1 below the anchor,
// 2 above it, 3 right of it, 4 left of it.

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
    void setDirection(int direction);
    int direction() const { return mDirection; }
    void setBackgroundColor(const QColor& color);
    void setMargins(const QMargins& margins);
    QMargins margins() const { return mMargins; }
    QPoint anchorPoint() const { return mAnchorPoint; }

    // Places the popup against the anchor and shows it; an already visible
    // popup only moves.
    void showAt(QWidget* anchor);

    virtual QPainterPath shape();
    virtual QMargins shapeMargins();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reposition();

    QWidget* mContentWidget = nullptr;
    QMargins mMargins;
    QColor mBackgroundColor = Qt::black;
    QPoint mAnchorPoint;
    int mDirection = DirectionNone;
};
