/*
 * Implements a flat push button whose icon is rendered from an icon description for each state
 * (normal, hovered, pressed, disabled), or taken from a fixed icon when no description is set. An
 * event filter passes every event to handleEvent, which asks the description which state the event
 * leads to and renders the icon again when it changes. The setters for description, icon, size and
 * enabled state render again at the resting state. The button can also fade on visibility changes
 * and lay out its icon and text itself.
 */
#include "ZRQTSVGIconButton.h"

#include "ZRQTEventFilter.h"
#include "ZRQTRenderHints.h"
#include "ZRQTSVGIconDescription.h"
#include "ZRQTSafeConnect.h"

#include <QEvent>

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

ZRQTSVGIconButton::ZRQTSVGIconButton(QWidget* parent) : QPushButton(parent)
{
    // The callback returns false, so every event still reaches the button after handleEvent has
    // looked at it.
    mEventFilter = new ZRQTEventFilter(this, [this](QEvent* event) {
        handleEvent(event);
        return false;
    });
    installEventFilter(mEventFilter);
    setStyleSheet(QStringLiteral("QPushButton { border: none; outline: none; }"));
    setFocusPolicy(Qt::NoFocus);
    // No description or fixed icon is set yet, so this starts with an empty icon.
    refreshIcon(restingIconState());
}

ZRQTSVGIconButton::~ZRQTSVGIconButton()
{
    // A running fade is stopped and deleted before the other owned objects.
    if (mFadeAnimation != nullptr)
    {
        mFadeAnimation->stop();
        delete mFadeAnimation;
        mFadeAnimation = nullptr;
    }
    // The filter is removed before it is deleted.
    removeEventFilter(mEventFilter);
    delete mFixedIcon;
    delete mBackgroundColor;
    delete mDescription;
    delete mEventFilter;
}

int ZRQTSVGIconButton::restingIconState() const
{
    // The resting state ignores hover and press, so it is only Normal or Disabled.
    return isEnabled() ? ZRQTSVGIconDescription::Normal : ZRQTSVGIconDescription::Disabled;
}

int ZRQTSVGIconButton::currentIconState() const
{
    if (!isEnabled())
        return ZRQTSVGIconDescription::Disabled;
    if (isDown())
        return ZRQTSVGIconDescription::Pressed;
    if (underMouse())
        return ZRQTSVGIconDescription::Hovered;
    return ZRQTSVGIconDescription::Normal;
}

void ZRQTSVGIconButton::refreshIcon(int iconState)
{
    // A description takes precedence over a fixed icon. The icon is built anew at the current icon
    // size, and a device pixel ratio above 1 asks for the high-resolution rendering.
    if (mDescription != nullptr)
    {
        QIcon icon;
        mDescription->addToIcon(icon, iconSize(), devicePixelRatio() > 1, iconState, 0);
        setIcon(icon);
    }
    else if (mFixedIcon != nullptr)
        setIcon(*mFixedIcon);
    else
        setIcon(QIcon());
}

void ZRQTSVGIconButton::setIconDescription(const ZRQTSVGIconDescription& description)
{
    delete mDescription;
    mDescription = new ZRQTSVGIconDescription(description);
    refreshIcon(restingIconState());
}

void ZRQTSVGIconButton::clearIconDescription()
{
    delete mDescription;
    mDescription = nullptr;
    refreshIcon(restingIconState());
}

void ZRQTSVGIconButton::setFixedIcon(const QIcon& icon)
{
    delete mFixedIcon;
    mFixedIcon = new QIcon(icon);
    refreshIcon(restingIconState());
}

void ZRQTSVGIconButton::setBackgroundColor(const QColor& color)
{
    delete mBackgroundColor;
    // An invalid color clears the background, and paintEvent then draws none.
    mBackgroundColor = color.isValid() ? new QColor(color) : nullptr;
    update();
}

void ZRQTSVGIconButton::setIconSize(const QSize& size)
{
    QPushButton::setIconSize(size);
    // The description renders at a given size, so a new size needs a new rendering.
    refreshIcon(restingIconState());
}

void ZRQTSVGIconButton::setEnabled(bool enabled)
{
    // Returns early when nothing changes. An enabled button shows Normal even while the mouse is
    // over it, until the next event updates it.
    if (isEnabled() == enabled)
        return;
    QWidget::setEnabled(enabled);
    refreshIcon(enabled ? ZRQTSVGIconDescription::Normal : ZRQTSVGIconDescription::Disabled);
}

void ZRQTSVGIconButton::setDisabled(bool disabled)
{
    // Returns when the state already matches: enabled with disabled false, or disabled with
    // disabled true.
    if (isEnabled() != disabled)
        return;
    QWidget::setDisabled(disabled);
    refreshIcon(disabled ? ZRQTSVGIconDescription::Disabled : ZRQTSVGIconDescription::Normal);
}

void ZRQTSVGIconButton::handleEvent(QEvent* event)
{
    if (mDescription == nullptr)
        return;
    // While disabled, only EnabledChange gets through, so hover and press do not alter a disabled
    // icon.
    if (!isEnabled() && event->type() != QEvent::EnabledChange)
        return;
    const auto [changed, state] = ZRQTSVGIconDescription::stateForEvent(event, underMouse());
    if (changed)
        refreshIcon(state);
}

void ZRQTSVGIconButton::setVisible(bool visible)
{
    if (!fadeOnVisibilityChange)
    {
        QPushButton::setVisible(visible);
        return;
    }

    // An existing opacity effect is reused; a new one is owned by the button.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (effect == nullptr)
    {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }

    // A fade that is still running is stopped and deleted, and its finished handler goes with it,
    // so only the latest request decides the final visibility.
    if (mFadeAnimation != nullptr)
    {
        QPropertyAnimation* old = mFadeAnimation;
        mFadeAnimation = nullptr;
        old->stop();
        delete old;
    }
    auto* animation = new QPropertyAnimation(effect, QByteArrayLiteral("opacity"));
    mFadeAnimation = animation;
    animation->setEasingCurve(QEasingCurve::OutQuint);
    animation->setDuration(500);
    // Starting from the current opacity lets a reversed fade continue without a jump: a hide
    // stopped at 0.4 followed by a show animates from 0.4 to 1.0.
    animation->setStartValue(effect->opacity());
    ZRQTSafeConnect::connect(
        animation, &QAbstractAnimation::finished, this,
        [this, animation, visible] {
            QPushButton::setVisible(visible);
            if (mFadeAnimation == animation)
                mFadeAnimation = nullptr;
            animation->deleteLater();
        },
        Qt::DirectConnection);

    if (visible)
    {
        animation->setEndValue(1.0);
        // Shown at once so that the fade-in can be seen; hiding waits for the fade-out to finish.
        QPushButton::setVisible(true);
    }
    else
        animation->setEndValue(0.0);
    animation->start();
}

void ZRQTSVGIconButton::paintEvent(QPaintEvent* event)
{
    if (mBackgroundColor != nullptr)
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*mBackgroundColor);
        // A rounded rectangle with a 4-pixel radius, painted beneath whatever is drawn next.
        painter.drawRoundedRect(rect(), 4, 4, Qt::AbsoluteSize);
    }

    // Layout 0 uses Qt's own painting, 1 puts the icon on the left and the text on the right, and
    // 2 swaps them. Any other value paints only the background.
    if (iconTextLayout == 0)
    {
        QPushButton::paintEvent(event);
        return;
    }
    if (iconTextLayout != 1 && iconTextLayout != 2)
        return;

    const QSize size = iconSize();
    QRect iconRect(QPoint(0, 0), size);
    // The text gets the width left over by the icon. At width 100 with a 24-pixel icon, layout 1
    // puts the icon at x 0 and the text from x 24 with width 76; layout 2 puts the text from x 0
    // and the icon at x 76.
    QRect textRect(0, 0, width() - size.width(), height());
    if (iconTextLayout == 1)
        textRect.moveLeft(size.width());
    else
        iconRect.moveLeft(textRect.width());

    QPainter painter(this);
    painter.setRenderHints(ZRQTRenderHints);
    icon().paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    // The text color comes from the description for the current state; without a description an
    // invalid QColor is passed.
    painter.setPen(mDescription != nullptr ? mDescription->color(currentIconState(), 0) : QColor());
    painter.drawText(textRect, Qt::AlignCenter, text());
}
