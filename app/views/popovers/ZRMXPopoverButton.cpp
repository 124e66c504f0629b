#include "ZRMXPopoverButton.h"

#include "ZRQTAppStyle.h"
#include "ZRQTEventFilter.h"
#include "ZRQTRenderHints.h"
#include "ZRQTSVGIconDescription.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace
{

// The arrow: 16 px square, 8 px from the right edge.
constexpr int kArrowSize = 16;
constexpr int kArrowRightMargin = 8;
// Free space between the text and the arrow, and the text's left inset.
constexpr int kTextArrowGap = 8;
constexpr int kTextLeft = 4;
// Arrow and text sit 3 px above the vertical centre.
constexpr int kRaise = 3;
// Without a description the style sheet's arrow takes this much width.
constexpr int kStyleArrowWidth = 19;

} // namespace

ZRMXPopoverButton::ZRMXPopoverButton(QWidget* parent) : QPushButton(parent), mMenu(this)
{
    mEventFilter = new ZRQTEventFilter(this,
                                       [this](QEvent* event)
                                       {
                                           handleStateEvent(event);
                                           return false;
                                       });
    installEventFilter(mEventFilter);
    ZRQTAppStyle::applyDropDownButtonStyle(this);
    // The menu makes the style sheet draw its arrow. QPushButton would run
    // the (empty) menu's own event loop on every press signal, which a
    // programmatic click or the space bar emit: the popover opens on clicked
    // instead.
    setMenu(&mMenu);
    QObject::disconnect(this, SIGNAL(pressed()), this, SLOT(_q_popupPressed()));
}

ZRMXPopoverButton::~ZRMXPopoverButton()
{
    // No state updates while the button goes.
    removeEventFilter(mEventFilter);
    delete mEventFilter;
    mEventFilter = nullptr;
}

void ZRMXPopoverButton::setIconDescription(const ZRQTSVGIconDescription& description)
{
    mDescription = std::make_unique<ZRQTSVGIconDescription>(description);
    refreshIcon();
}

ZRQTSVGIconDescription ZRMXPopoverButton::iconDescription() const
{
    if (mDescription)
        return *mDescription;
    return ZRQTSVGIconDescription(QString(), false);
}

void ZRMXPopoverButton::setText(const QString& text)
{
    QPushButton::setText(text);
}

void ZRMXPopoverButton::setTextAlignment(int alignment)
{
    if (alignment != Qt::AlignLeft && alignment != Qt::AlignRight && alignment != Qt::AlignHCenter)
        return;
    mTextAlignment = alignment;
    update();
}

void ZRMXPopoverButton::refreshIcon()
{
    updateIcon(isEnabled() ? ZRQTSVGIconDescription::Normal : ZRQTSVGIconDescription::Disabled);
}

void ZRMXPopoverButton::updateIcon(int state)
{
    if (state >= ZRQTSVGIconDescription::Normal && state <= ZRQTSVGIconDescription::Disabled)
        mIconState = static_cast<quint8>(state);
    if (!mDescription)
    {
        setIcon(QIcon());
        return;
    }
    QIcon icon;
    mDescription->addToIcon(icon, iconSize(), devicePixelRatio() > 1, state, 0);
    setIcon(icon);
}

void ZRMXPopoverButton::handleStateEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
    {
        // The enabled flag has changed already: the resting state of the
        // new one (the description's event table has no row for it).
        const int state = isEnabled() ? ZRQTSVGIconDescription::Normal : ZRQTSVGIconDescription::Disabled;
        if (state != mIconState)
            updateIcon(state);
        return;
    }
    if (!mDescription || !isEnabled())
        return;
    const auto [changed, state] = ZRQTSVGIconDescription::stateForEvent(event, underMouse());
    if (changed && state != mIconState)
        updateIcon(state);
}

QRect ZRMXPopoverButton::arrowRect() const
{
    const int y = static_cast<int>(std::floor((height() - kArrowSize) * 0.5)) - kRaise;
    return QRect(width() - kArrowRightMargin - kArrowSize, y, kArrowSize, kArrowSize);
}

QString ZRMXPopoverButton::elidedText() const
{
    QRect area = rect();
    area.setWidth(arrowRect().x() - kTextArrowGap);
    area.setLeft(kTextLeft);
    return fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
}

QRect ZRMXPopoverButton::textRect() const
{
    QRect area = rect();
    area.setWidth(arrowRect().x() - kTextArrowGap);
    area.setLeft(kTextLeft);
    const int textHeight = fontMetrics().boundingRect(elidedText()).height();
    area.setTop((height() - textHeight) / 2 - kRaise);
    area.setHeight(textHeight);
    return area;
}

void ZRMXPopoverButton::paintEvent(QPaintEvent* event)
{
    if (!mDescription)
    {
        // The style sheet paints; the text loses what does not fit.
        const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, width() - kStyleArrowWidth);
        if (elided != text())
            QPushButton::setText(elided);
        QPushButton::paintEvent(event);
        return;
    }

    QPainter painter(this);
    painter.setRenderHints(ZRQTRenderHints);
    icon().paint(&painter, arrowRect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    painter.setPen(mDescription->color(mIconState, 0));
    painter.setFont(font());
    painter.drawText(textRect(), mTextAlignment | Qt::AlignVCenter, elidedText());
}

void ZRMXPopoverButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    setDown(true);
}

void ZRMXPopoverButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A click may close the button's window or rebuild its owner.
    QPointer<ZRMXPopoverButton> guard(this);
    emit clicked(false);
    if (guard)
        setDown(false);
}
