/*
 * Shows the bubble while the slider is pressed or hovered: an event filter on the slider itself
 * hides it on presses, releases, leaving, closing and the wheel, and shows it on a tool-tip event;
 * the mouse handlers show it on press and hide it on release; updateTooltip refills and moves it
 * on every value change, so it follows a drag.
 */
#include "ZRMXTooltipSlider.h"

#include "ZRMXSliderTooltipLabel.h"
#include "ZRQTSafeConnect.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStyle>
#include <cmath>

ZRMXTooltipSlider::ZRMXTooltipSlider(QWidget* parent) : ZRQTSlider(parent)
{
    // Parented to the slider but a top-level tool-tip window; the destructor deletes it
    // explicitly.
    mTooltip = new ZRMXSliderTooltipLabel(this);
    mTooltip->hide();
    installEventFilter(this);
    ZRQTSafeConnect::connect(this, &QAbstractSlider::valueChanged, this, [this] { updateTooltip(); });
}

ZRMXTooltipSlider::~ZRMXTooltipSlider()
{
    removeEventFilter(this);
    delete mTooltip;
    mTooltip = nullptr;
}

void ZRMXTooltipSlider::setTooltipTextFunction(TooltipTextFunction function)
{
    mTextFunction = std::move(function);
}

int ZRMXTooltipSlider::handleWidth() const
{
    return 16;
}

int ZRMXTooltipSlider::handleHeight() const
{
    return handleWidth();
}

bool ZRMXTooltipSlider::event(QEvent* event)
{
    // Straight to the widget's handling: the slider's own tracking of the
    // hovered handle is not wanted, the specific handlers still run.
    return QWidget::event(event);
}

bool ZRMXTooltipSlider::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this || mTooltip == nullptr)
        return ZRQTSlider::eventFilter(watched, event);
    switch (event->type())
    {
    // The filter runs before the slider's own handlers, so a press first hides the bubble and
    // mousePressEvent then shows it again when a text function is set.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Leave:
    case QEvent::Close:
    case QEvent::Wheel:
        mTooltip->hide();
        return false;
    case QEvent::ToolTip:
        updateTooltip();
        mTooltip->show();
        // Consuming the tool-tip event keeps the library's own tool tip from showing next to the
        // bubble.
        return true;
    case QEvent::ToolTipChange:
        return true;
    default:
        return false;
    }
}

void ZRMXTooltipSlider::mousePressEvent(QMouseEvent* event)
{
    ZRQTSlider::mousePressEvent(event);
    if (mTextFunction && mTooltip->isHidden())
    {
        updateTooltip();
        mTooltip->show();
    }
}

void ZRMXTooltipSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (mTextFunction && mTooltip->isVisible())
        mTooltip->hide();
    // Passes the release to QSlider, past ZRQTSlider's handler.
    QSlider::mouseReleaseEvent(event);
}

int ZRMXTooltipSlider::handlePosition() const
{
    if (orientation() == Qt::Horizontal)
        return QStyle::sliderPositionFromValue(minimum(), maximum(), value(), width() - 12, false);
    if (orientation() == Qt::Vertical)
        return height() - 12 - QStyle::sliderPositionFromValue(minimum(), maximum(), value(), height() - 9, false);
    return -1;
}

void ZRMXTooltipSlider::updateTooltip()
{
    if (!mTextFunction || mTooltip == nullptr)
        return;
    mTooltip->setText(mTextFunction(this, value()));
    mTooltip->setArrowSide(orientation());
    mTooltip->adjustSize();
    QPoint position(0, 0);
    if (orientation() == Qt::Horizontal)
    {
        // Centres the bubble on the handle: a bubble 40 px wide and a handle 16 px wide give
        // floor(20 - 8) = 12, so the bubble starts 12 px left of the handle.
        position.setX(handlePosition() - static_cast<int>(std::floor(mTooltip->width() * 0.5 - handleWidth() * 0.5)));
        // Above the slider's top by 8 px plus the handle width, which subclasses may change.
        position.setY(-8 - handleWidth());
    }
    else if (orientation() == Qt::Vertical)
    {
        position.setX(width() + 4);
        position.setY(handlePosition());
    }
    // The bubble is a window of its own, so its position is turned into screen coordinates.
    mTooltip->move(position + mapToGlobal(QPoint(0, 0)));
}
