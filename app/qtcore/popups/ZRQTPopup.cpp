#include "ZRQTPopup.h"

#include "ZRQTRenderHints.h"

#include <QBitmap>
#include <QPainter>
#include <QVBoxLayout>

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
}

void ZRQTPopup::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
}

void ZRQTPopup::setMargins(const QMargins& margins)
{
    mMargins = margins;
}

void ZRQTPopup::showAt(QWidget* anchor)
{
    if (anchor == nullptr)
        return;
    const QRect area(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint point = area.center();
    switch (mDirection)
    {
    case DirectionBelow:
        point.setY(area.bottom());
        break;
    case DirectionAbove:
        point.setY(area.top());
        break;
    case DirectionRight:
        point.setX(area.right());
        break;
    case DirectionLeft:
        point.setX(area.left());
        break;
    default:
        break;
    }
    mAnchorPoint = point;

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
    const int w = width();
    const int h = height();
    const int x = mAnchorPoint.x();
    const int y = mAnchorPoint.y();
    switch (mDirection)
    {
    case DirectionBelow:
        move(x - w / 2, y);
        break;
    case DirectionAbove:
        move(x - w / 2, y - h);
        break;
    case DirectionRight:
        move(x, y - h / 2);
        break;
    case DirectionLeft:
        move(x - w, y - h / 2);
        break;
    default:
        break;
    }
}

void ZRQTPopup::showEvent(QShowEvent* event)
{
    reposition();
    QBitmap mask(size());
    mask.clear();
    {
        QPainter painter(&mask);
        painter.fillPath(shape(), Qt::color1);
    }
    setMask(mask);
    QWidget::showEvent(event);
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
