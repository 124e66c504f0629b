/*
 * Draws the slider bubble as a window of its own: shape builds the outline of body and arrow from
 * the current size and arrow side, paintEvent fills that outline before the label draws its text,
 * and updateMask clips the window to the same outline. The mask is renewed on every resize and
 * every change of side, since the outline depends on both.
 */
#include "ZRMXSliderTooltipLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>

namespace
{

// These equal Qt::Horizontal and Qt::Vertical, because the slider passes its orientation as the
// side.
constexpr int kSideBelow = 1;
constexpr int kSideLeft = 2;
// The band that the arrow takes from the body, its depth and half width.
constexpr int kArrowBand = 4;
constexpr int kArrowDepth = 6;
constexpr int kArrowHalfWidth = 4;

} // namespace

ZRMXSliderTooltipLabel::ZRMXSliderTooltipLabel(QWidget* parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    // The below-side settings of setArrowSide, set here because the side starts at 1 and
    // setArrowSide(1) returns before setting them.
    setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    setIndent(6);
    // Leaves the window's pixels outside the filled shape unpainted, so the room beside the arrow
    // stays clear.
    setAttribute(Qt::WA_TranslucentBackground);
}

void ZRMXSliderTooltipLabel::setArrowSide(int side)
{
    if (side == mArrowSide)
        return;
    mArrowSide = side;
    if (side == kSideBelow)
    {
        setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        setIndent(6);
    }
    else if (side == kSideLeft)
    {
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setIndent(8);
    }
    updateMask();
}

QSize ZRMXSliderTooltipLabel::sizeHint() const
{
    QSize size = QLabel::sizeHint();
    // Room for the arrow; for any other side the label's own hint stands.
    if (mArrowSide == kSideBelow)
        size += QSize(4, 2);
    else if (mArrowSide == kSideLeft)
        size += QSize(4, 4);
    return size;
}

QPainterPath ZRMXSliderTooltipLabel::shape() const
{
    const QRect area = rect();
    QRect body = area;
    QPainterPath arrow;
    if (mArrowSide == kSideBelow)
    {
        // Example, height 30: the bottom row is 29, the body ends at 25, the arrow's base lies at
        // 23 and its tip at 29, so the base sits 2 px inside the body and the two overlap.
        body.setBottom(area.bottom() - kArrowBand);
        const int middle = area.x() + area.width() / 2;
        arrow.moveTo(middle - kArrowHalfWidth, area.bottom() - kArrowDepth);
        arrow.lineTo(middle, area.bottom());
        arrow.lineTo(middle + kArrowHalfWidth, area.bottom() - kArrowDepth);
        arrow.closeSubpath();
    }
    else if (mArrowSide == kSideLeft)
    {
        body.setLeft(area.left() + kArrowBand);
        const int middle = area.y() + area.height() / 2;
        arrow.moveTo(area.left() + kArrowDepth, middle - kArrowHalfWidth);
        arrow.lineTo(area.left(), middle);
        arrow.lineTo(area.left() + kArrowDepth, middle + kArrowHalfWidth);
        arrow.closeSubpath();
    }
    // Body and arrow overlap with opposite windings (the arrow runs from its
    // left corner over the tip to its right corner): they are united, not
    // added, so that the overlap is filled rather than left as a hole.
    QPainterPath bodyPath;
    bodyPath.addRect(body);
    // For a side other than the two, the arrow path stays empty and the outline is the whole
    // rectangle.
    const QPainterPath outline = arrow.isEmpty() ? bodyPath : bodyPath.united(arrow);
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Adding a 1 px stroke with round joins grows the outline by half a pixel and rounds its
    // corners.
    QPainterPath path = outline.united(stroker.createStroke(outline));
    path.setFillRule(Qt::WindingFill);
    // Merges the overlapping parts into one outline, so the fill and the mask have no inner edges.
    return path.simplified();
}

void ZRMXSliderTooltipLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateMask();
}

void ZRMXSliderTooltipLabel::updateMask()
{
    // The mask is a polygon of whole pixels, without the antialiasing of the painted fill.
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
}

void ZRMXSliderTooltipLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.fillPath(shape(), QColor(60, 60, 60));
    }
    QLabel::paintEvent(event);
}
