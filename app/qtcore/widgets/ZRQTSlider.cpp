/*
 * Styles the slider on construction and turns a click on the groove into a direct jump.
 */
#include "ZRQTSlider.h"

#include "ZRQTAppStyle.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

ZRQTSlider::ZRQTSlider(QWidget* parent) : QSlider(parent)
{
    ZRQTAppStyle::applySliderStyle(this);
    setFocusPolicy(Qt::ClickFocus);
}

void ZRQTSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->pos()))
        {
            int position = 0;
            int span = 0;
            bool upsideDown = false;
            if (orientation() == Qt::Horizontal)
            {
                // Subtracting half the handle centres the handle on the click. Example: width 200,
                // handle 20, click at x 110 gives position 100 and span 180; on a range of 0..100
                // the value becomes about 56.
                position = event->pos().x() - handle.width() / 2;
                span = width() - handle.width();
                upsideDown = invertedAppearance();
            }
            else
            {
                position = event->pos().y() - handle.height() / 2;
                span = height() - handle.height();
                // Vertical sliders grow upwards, so the axis is flipped unless the appearance is
                // inverted.
                upsideDown = !invertedAppearance();
            }
            // Clicks within half a handle of the start give negative positions; these map to the
            // minimum.
            if (position < 1)
                position = 0;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), position, span, upsideDown));
            event->accept();
        }
    }
    // The base still gets the press; the handle now lies under the cursor, so a drag can start at
    // once.
    QSlider::mousePressEvent(event);
}

void ZRQTSlider::wheelEvent(QWheelEvent* event)
{
    // Neither moves the slider nor reaches the parent.
    event->accept();
}
