#include "ZRMXPopoverView.h"

#include "ZRMXStyle.h"

#include <QCloseEvent>
#include <QMouseEvent>

ZRMXPopoverView::ZRMXPopoverView(QWidget* parent) : ZRQTBalloonPopup(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    ZRQTBalloonStyle style;
    style.arrowSize = 15;
    style.strokeWidth = 2.0;
    style.margin = 16;
    style.cornerRadius = 6;
    setBalloonStyle(style);
    setBackgroundColor(ZRMXStyle::popoverBackgroundColor());
}

void ZRMXPopoverView::closeEvent(QCloseEvent* event)
{
    emit closed();
    event->accept();
}

void ZRMXPopoverView::mouseReleaseEvent(QMouseEvent* event)
{
    // A hidden popover (closed by the press that went with this release)
    // does not close, and announce it, again.
    if (isVisible() && !shape().contains(event->localPos()))
        close();
}
