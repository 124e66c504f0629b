#include "ZRQTPopup.h"

#include "ZRQTRenderHints.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace
{

// The point of the anchor's rectangle that the arrow's tip touches on the
// given side: the rectangle's centre moved to that edge.
QPoint EdgePoint(const QRect& anchor, int direction)
{
    QPoint point = anchor.center();
    switch (direction)
    {
    case ZRQTPopup::DirectionBelow:
        point.setY(anchor.bottom());
        break;
    case ZRQTPopup::DirectionAbove:
        point.setY(anchor.top());
        break;
    case ZRQTPopup::DirectionRight:
        point.setX(anchor.right());
        break;
    case ZRQTPopup::DirectionLeft:
        point.setX(anchor.left());
        break;
    default:
        break;
    }
    return point;
}

int OppositeDirection(int direction)
{
    switch (direction)
    {
    case ZRQTPopup::DirectionBelow:
        return ZRQTPopup::DirectionAbove;
    case ZRQTPopup::DirectionAbove:
        return ZRQTPopup::DirectionBelow;
    case ZRQTPopup::DirectionRight:
        return ZRQTPopup::DirectionLeft;
    case ZRQTPopup::DirectionLeft:
        return ZRQTPopup::DirectionRight;
    default:
        return direction;
    }
}

// The popup's rectangle against the point on the given side, with the
// middle of its edge that faces the point at the point (halves rounded
// toward zero).
QRect PlacedRect(const QPoint& point, const QSize& size, int direction)
{
    const int w = size.width();
    const int h = size.height();
    switch (direction)
    {
    case ZRQTPopup::DirectionBelow:
        return QRect(QPoint(point.x() - w / 2, point.y()), size);
    case ZRQTPopup::DirectionAbove:
        return QRect(QPoint(point.x() - w / 2, point.y() - h), size);
    case ZRQTPopup::DirectionRight:
        return QRect(QPoint(point.x(), point.y() - h / 2), size);
    case ZRQTPopup::DirectionLeft:
        return QRect(QPoint(point.x() - w, point.y() - h / 2), size);
    default:
        return QRect(point, size);
    }
}

// Whether the popup stays inside the area across the anchor's edge: between
// its top and bottom above or below the anchor, between its sides beside it.
bool FitsAcross(const QRect& popup, const QRect& area, int direction)
{
    if (direction == ZRQTPopup::DirectionBelow || direction == ZRQTPopup::DirectionAbove)
        return popup.top() >= area.top() && popup.bottom() <= area.bottom();
    return popup.left() >= area.left() && popup.right() <= area.right();
}

// The room between the anchor and the area's edge on the given side.
int RoomOnSide(const QRect& anchor, const QRect& area, int direction)
{
    switch (direction)
    {
    case ZRQTPopup::DirectionBelow:
        return area.bottom() - anchor.bottom();
    case ZRQTPopup::DirectionAbove:
        return anchor.top() - area.top();
    case ZRQTPopup::DirectionRight:
        return area.right() - anchor.right();
    case ZRQTPopup::DirectionLeft:
        return anchor.left() - area.left();
    default:
        return 0;
    }
}

// How far a span [first, last] moves to lie within [areaFirst, areaLast]; a
// span longer than the area starts where the area starts.
int ShiftInto(int first, int last, int areaFirst, int areaLast)
{
    if (first < areaFirst)
        return areaFirst - first;
    if (last > areaLast)
        return std::max(areaLast - last, areaFirst - first);
    return 0;
}

} // namespace

ZRQTPopup::ZRQTPopup(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ZRQTPopup::setContentWidget(QWidget* widget)
{
    mContentWidget = widget;
    if (widget != nullptr)
        widget->setParent(this);
}

void ZRQTPopup::setDirection(int direction)
{
    mDirection = direction;
    mPlacedDirection = direction;
    mArrowOffset = 0;
    mTurned = false;
}

void ZRQTPopup::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
}

void ZRQTPopup::setMargins(const QMargins& margins)
{
    mMargins = margins;
}

void ZRQTPopup::setArrowInset(int inset)
{
    mArrowInset = inset;
}

void ZRQTPopup::showAt(QWidget* anchor)
{
    if (anchor == nullptr)
        return;
    mAnchored = true;
    mAnchorRect = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    mAnchorPoint = EdgePoint(mAnchorRect, mDirection);
    QScreen* screen = QGuiApplication::screenAt(mAnchorPoint);
    if (screen == nullptr)
        screen = anchor->screen();
    mScreenArea = screen != nullptr ? screen->availableGeometry() : QRect();

    if (isVisible())
    {
        reposition();
        return;
    }
    if (layout() == nullptr)
    {
        auto* box = new QVBoxLayout();
        if (mContentWidget != nullptr)
            box->addWidget(mContentWidget, 0, Qt::AlignCenter);
        box->setContentsMargins(shapeMargins());
        box->setSpacing(0);
        setLayout(box);
    }
    layout()->activate();
    show();
    raise();
}

void ZRQTPopup::reposition()
{
    if (mDirection == DirectionNone)
        return;
    const QSize size = this->size();
    if (!mAnchored)
    {
        move(PlacedRect(mAnchorPoint, size, mDirection).topLeft());
        return;
    }

    // The requested side, or the opposite one when the popup crosses the
    // screen's edge on the requested side and the opposite one has more
    // room.
    int side = mDirection;
    QRect placed = PlacedRect(EdgePoint(mAnchorRect, side), size, side);
    int offset = 0;
    if (!mScreenArea.isEmpty())
    {
        const int opposite = OppositeDirection(side);
        if (!FitsAcross(placed, mScreenArea, side) &&
            RoomOnSide(mAnchorRect, mScreenArea, opposite) > RoomOnSide(mAnchorRect, mScreenArea, side))
        {
            side = opposite;
            placed = PlacedRect(EdgePoint(mAnchorRect, side), size, side);
        }
        // Along the anchor's edge the popup moves into the area, as far as
        // the arrow's tip can follow on the popup's edge.
        const bool alongX = side == DirectionBelow || side == DirectionAbove;
        const int length = alongX ? size.width() : size.height();
        const int shift = alongX ? ShiftInto(placed.left(), placed.right(), mScreenArea.left(), mScreenArea.right())
                                 : ShiftInto(placed.top(), placed.bottom(), mScreenArea.top(), mScreenArea.bottom());
        const int lowest = std::min(0, mArrowInset - length / 2);
        const int highest = std::max(0, length - mArrowInset - length / 2);
        offset = std::clamp(-shift, lowest, highest);
        placed.translate(alongX ? -offset : 0, alongX ? 0 : -offset);
    }
    mAnchorPoint = EdgePoint(mAnchorRect, side);

    const bool turned = side != mDirection;
    if (turned != mTurned && layout() != nullptr)
    {
        // The content keeps clear of the arrow on its new side: the band
        // kept for the arrow changes sides.
        const QMargins m = layout()->contentsMargins();
        if (side == DirectionBelow || side == DirectionAbove)
            layout()->setContentsMargins(m.left(), m.bottom(), m.right(), m.top());
        else
            layout()->setContentsMargins(m.right(), m.top(), m.left(), m.bottom());
        layout()->activate();
    }
    mTurned = turned;
    if (side != mPlacedDirection || offset != mArrowOffset)
    {
        mPlacedDirection = side;
        mArrowOffset = offset;
        if (isVisible())
        {
            updateMask();
            update();
        }
    }
    move(placed.topLeft());
}

void ZRQTPopup::showEvent(QShowEvent* event)
{
    reposition();
    updateMask();
    QWidget::showEvent(event);
}

void ZRQTPopup::updateMask()
{
    QBitmap mask(size());
    mask.clear();
    {
        QPainter painter(&mask);
        painter.fillPath(shape(), Qt::color1);
    }
    setMask(mask);
}

void ZRQTPopup::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHints(ZRQTRenderHints);
        painter.fillPath(shape(), QBrush(mBackgroundColor));
    }
    QWidget::paintEvent(event);
}

QMargins ZRQTPopup::shapeMargins()
{
    return mMargins;
}

QPainterPath ZRQTPopup::shape()
{
    QPainterPath path;
    path.addRect(QRectF(rect().marginsRemoved(shapeMargins()).marginsAdded(mMargins)));
    return path;
}
