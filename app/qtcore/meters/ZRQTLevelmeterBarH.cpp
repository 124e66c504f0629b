/*
 * Keeps two levels: the target last set and the painted current level. A rise, or any change while
 * decay is off, moves the painted level at once. A fall with decay starts a QPropertyAnimation on
 * the currentLevel property, which writes setCurrentLevel at each step. mDecayAnimation holds at
 * most one animation; stopAnimation and the finished handler clear that field before freeing the
 * animation.
 */
#include "ZRQTLevelmeterBarH.h"

#include "ZRQTSafeConnect.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <algorithm>
#include <cmath>

ZRQTLevelmeterBarH::ZRQTLevelmeterBarH(QWidget* parent) : QWidget(parent) {}

ZRQTLevelmeterBarH::~ZRQTLevelmeterBarH()
{
    stopAnimation();
}

void ZRQTLevelmeterBarH::stopAnimation()
{
    if (mDecayAnimation == nullptr)
        return;
    // The field is cleared first, so the finished handler, which compares against it, leaves this
    // animation alone.
    QPropertyAnimation* animation = mDecayAnimation;
    mDecayAnimation = nullptr;
    animation->stop();
    delete animation;
}

void ZRQTLevelmeterBarH::setLevel(double level)
{
    // An equal level returns early, so a running decay is not restarted.
    if (level == mTargetLevel)
        return;
    mTargetLevel = level;
    // Only a falling level with decay glides down; a rise, for example 0.4 to 0.7, cancels any
    // decay and shows at once.
    if (mDecayDurationMs != 0 && level < mCurrentLevel)
    {
        animateTo(level);
        return;
    }
    stopAnimation();
    mCurrentLevel = level;
    update();
}

void ZRQTLevelmeterBarH::animateTo(double level)
{
    if (mDecayAnimation != nullptr)
        mDecayAnimation->stop();
    auto* animation = new QPropertyAnimation(this, QByteArrayLiteral("currentLevel"));
    stopAnimation();
    mDecayAnimation = animation;
    animation->setDuration(mDecayDurationMs);
    // Starting from the painted value lets an interrupted decay carry on from where the bar
    // stands.
    animation->setStartValue(mCurrentLevel);
    animation->setEndValue(level);
    animation->setEasingCurve(QEasingCurve::OutQuint);
    // The animation is not deleted on its own when stopped; the finished handler or stopAnimation
    // frees it.
    animation->start(QAbstractAnimation::KeepWhenStopped);
    ZRQTSafeConnect::connect(animation, &QAbstractAnimation::finished, this, [this, animation] {
        // A newer animation has taken this one's place, so the field is left untouched.
        if (mDecayAnimation != animation)
            return;
        mDecayAnimation = nullptr;
        // deleteLater, because this animation is the one emitting the signal.
        animation->deleteLater();
    });
}

void ZRQTLevelmeterBarH::setDecayAnimationDuration(int ms)
{
    if (ms == mDecayDurationMs)
        return;
    if (ms == 0)
    {
        // Turning decay off snaps the painted level to the target.
        stopAnimation();
        mCurrentLevel = mTargetLevel;
        update();
    }
    mDecayDurationMs = ms;
}

void ZRQTLevelmeterBarH::setCurrentLevel(double level)
{
    if (level == mCurrentLevel)
        return;
    mCurrentLevel = level;
    update();
}

QLinearGradient ZRQTLevelmeterBarH::gradient()
{
    // The gradient spans the whole width, not just the filled part, so a pixel's colour depends on
    // its position: green up to 65%, yellow at 82% and red at the end.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0.0, QColor(32, 185, 84));
    gradient.setColorAt(0.65, QColor(32, 185, 84));
    gradient.setColorAt(0.82, QColor(208, 217, 35));
    gradient.setColorAt(1.0, QColor(217, 35, 35));
    return gradient;
}

void ZRQTLevelmeterBarH::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);

    double level = isEnabled() ? mCurrentLevel : 0.0;
    // Levels outside 0..1 (or not a number) fill the bar or leave it empty;
    // limiting them first keeps the pixel width in range.
    if (!(level > 0.0))
        level = 0.0;
    level = std::min(level, 1.0);
    // For example, width 200 and level 0.5 give a bar 100 pixels wide.
    const QRect bar(0, 0, static_cast<int>(width() * level), height());
    // Nothing more is painted when the repaint area lies outside the filled part.
    if (!event->rect().intersects(bar))
        return;
    painter.setClipRect(bar, Qt::ReplaceClip);
    painter.fillRect(bar, QBrush(gradient()));
}

void ZRQTLevelmeterBarH::changeEvent(QEvent* event)
{
    // Repaints because a disabled bar paints as empty.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
