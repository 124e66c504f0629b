/*
 * Shapes a ZRQTPopup as a balloon. shapeMargins adds the arrow depth on the side that faces the
 * anchor. shape builds the rounded body inside those margins, joins a triangular arrow to it, and
 * widens the result by a stroke outline. Both depend on placedDirection and arrowOffset from
 * ZRQTPopup and on the style set by setBalloonStyle; the default style has no arrow.
 */
#include "ZRQTBalloonPopup.h"

#include <QPainterPathStroker>
#include <QPolygonF>

ZRQTBalloonPopup::ZRQTBalloonPopup(QWidget* parent, Qt::WindowFlags flags) : ZRQTPopup(parent, flags) {}

void ZRQTBalloonPopup::setBalloonStyle(const ZRQTBalloonStyle& style)
{
    mStyle = style;
    setMargins(QMargins(style.margin, style.margin, style.margin, style.margin));
    // The arrow's base stays on the straight part of the body's edge.
    setArrowInset(style.arrowSize + style.cornerRadius);
}

QMargins ZRQTBalloonPopup::shapeMargins()
{
    QMargins margins = ZRQTPopup::margins();
    const int a = mStyle.arrowSize;
    // Only the side facing the anchor grows; any other direction keeps the plain margins.
    switch (placedDirection())
    {
    case DirectionBelow:
        margins.setTop(margins.top() + a);
        break;
    case DirectionAbove:
        margins.setBottom(margins.bottom() + a);
        break;
    case DirectionRight:
        margins.setLeft(margins.left() + a);
        break;
    case DirectionLeft:
        margins.setRight(margins.right() + a);
        break;
    default:
        break;
    }
    return margins;
}

QPainterPath ZRQTBalloonPopup::shape()
{
    const QRect r = rect();
    // Removing shapeMargins and adding the plain margins back takes only the arrow strip off r.
    // For example, with a 200×100 rect placed below and arrow size 10, the body starts at y 10 and
    // is 90 high.
    const QRect body = r.marginsRemoved(shapeMargins()).marginsAdded(margins());
    QPainterPath path;
    path.addRoundedRect(QRectF(body), mStyle.cornerRadius, mStyle.cornerRadius, Qt::AbsoluteSize);

    const double a = mStyle.arrowSize;
    // Below 1 pixel there is only the rounded body, and the stroke outline is skipped as well.
    if (a < 1)
        return path;

    // The tip is in the middle of its edge, unless the popup moved along the
    // anchor's edge to stay on the screen.
    const double cx = r.x() + r.width() / 2 + arrowOffset();
    const double cy = r.y() + r.height() / 2 + arrowOffset();
    QPolygonF triangle;
    switch (placedDirection())
    {
    case DirectionBelow:
        // The base is 2a wide and lies 1.5a from the tip, so it reaches 0.5a into the body and the
        // two shapes overlap. For example, arrow 10 gives a 20-pixel base 15 pixels below the top
        // edge, while the body starts at 10.
        triangle << QPointF(cx - a, r.top() + 1.5 * a) << QPointF(cx, r.top()) << QPointF(cx + a, r.top() + 1.5 * a);
        break;
    case DirectionAbove:
        triangle << QPointF(cx - a, r.bottom() - 1.5 * a) << QPointF(cx, r.bottom())
                 << QPointF(cx + a, r.bottom() - 1.5 * a);
        break;
    case DirectionRight:
        triangle << QPointF(r.left() + 1.5 * a, cy - a) << QPointF(r.left(), cy)
                 << QPointF(r.left() + 1.5 * a, cy + a);
        break;
    case DirectionLeft:
        triangle << QPointF(r.right() - 1.5 * a, cy - a) << QPointF(r.right(), cy)
                 << QPointF(r.right() - 1.5 * a, cy + a);
        break;
    default:
        break;
    }
    QPainterPath arrow;
    if (!triangle.isEmpty())
    {
        arrow.addPolygon(triangle);
        arrow.closeSubpath();
    }
    // The union merges the body and the arrow into one outline.
    path = path.united(arrow);

    QPainterPathStroker stroker;
    stroker.setWidth(mStyle.strokeWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroke widens the shape by half the stroke width on every side, with rounded corners and
    // ends.
    path = path.united(stroker.createStroke(path));
    path.setFillRule(Qt::WindingFill);
    // Winding fill keeps the overlapping parts filled, and simplified merges them into one
    // outline.
    return path.simplified();
}
