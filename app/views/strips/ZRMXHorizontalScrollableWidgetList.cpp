/*
 * Replaces the base scroll area's row with a colour-filled program row and lets the owner set that
 * row's colour. createScrollWidget can be called again to start over with an empty row.
 */
#include "ZRMXHorizontalScrollableWidgetList.h"

#include <QHBoxLayout>
#include <QPainter>

ZRMXHorizontalScrollableWidget::ZRMXHorizontalScrollableWidget(QWidget* parent) : QWidget(parent) {}

void ZRMXHorizontalScrollableWidget::setFillColor(const QColor& color)
{
    mFillColor = color;
    update();
}

void ZRMXHorizontalScrollableWidget::paintEvent(QPaintEvent*)
{
    if (!mFillColor.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), mFillColor);
}

ZRMXHorizontalScrollableWidgetList::ZRMXHorizontalScrollableWidgetList(QWidget* parent)
    : ZRQTHorizontalScrollableWidgetList(parent)
{
    // The base built its own row while this class did not exist yet.
    ZRMXHorizontalScrollableWidgetList::createScrollWidget();
}

void ZRMXHorizontalScrollableWidgetList::createScrollWidget()
{
    // takeWidget hands the old row back to this code, which deletes it; with no row it returns
    // null and the delete does nothing. mScrollWidget is cleared so it never points at the deleted
    // row.
    delete takeWidget();
    mScrollWidget = nullptr;

    auto* row = new ZRMXHorizontalScrollableWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    row->setObjectName(QStringLiteral("scrollWidget"));
    setWidget(row);
    mScrollWidget = row;
}

void ZRMXHorizontalScrollableWidgetList::setBackgroundColor(const QColor& color)
{
    // The cast yields null when there is no row or the row is another widget type, and the colour
    // is then dropped.
    if (auto* row = qobject_cast<ZRMXHorizontalScrollableWidget*>(mScrollWidget))
        row->setFillColor(color);
}
