/*
 * Builds a two-bar stereo meter in code. A grid with no margins holds a vertical box with 3-pixel
 * top and bottom margins and 2-pixel spacing; the top bar shows the left channel and the bottom
 * bar the right. The level getters return each bar's target level, not the painted one. The
 * enabled state and the decay duration are passed on to both bars.
 */
#include "ZRQTLevelmeterHStereo.h"

#include "ZRQTLevelmeterBarH.h"

#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>

ZRQTLevelmeterHStereo::ZRQTLevelmeterHStereo(QWidget* parent) : ZRQTLevelmeterStereoBase(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ZRQTLevelmeterHStereo"));
    // Starting size, 400 by 57 pixels, before any layout changes it.
    resize(400, 57);
    setWindowTitle(QStringLiteral("Form"));

    mGridLayout = new QGridLayout(this);
    mGridLayout->setObjectName(QStringLiteral("gridLayout"));
    mGridLayout->setSpacing(0);
    mGridLayout->setContentsMargins(0, 0, 0, 0);

    mVerticalLayout = new QVBoxLayout();
    mVerticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    mVerticalLayout->setSpacing(2);
    mVerticalLayout->setContentsMargins(0, 3, 0, 3);

    mTopBar = new ZRQTLevelmeterBarH(this);
    mTopBar->setObjectName(QStringLiteral("mTopBar"));
    mVerticalLayout->addWidget(mTopBar);

    mBottomBar = new ZRQTLevelmeterBarH(this);
    mBottomBar->setObjectName(QStringLiteral("mBottomBar"));
    mVerticalLayout->addWidget(mBottomBar);

    mGridLayout->addLayout(mVerticalLayout, 0, 0, 1, 1);

    // Connects slots named after child object names and signals, which is why each child gets an
    // object name above.
    QMetaObject::connectSlotsByName(this);
}

ZRQTLevelmeterHStereo::~ZRQTLevelmeterHStereo() = default;

double ZRQTLevelmeterHStereo::leftLevel()
{
    // The target level; a decay in progress may still show a higher value.
    return mTopBar->level();
}

void ZRQTLevelmeterHStereo::setLeftLevel(double level)
{
    mTopBar->setLevel(level);
}

double ZRQTLevelmeterHStereo::rightLevel()
{
    return mBottomBar->level();
}

void ZRQTLevelmeterHStereo::setRightLevel(double level)
{
    mBottomBar->setLevel(level);
}

void ZRQTLevelmeterHStereo::setDecayAnimationDuration(int ms)
{
    mTopBar->setDecayAnimationDuration(ms);
    mBottomBar->setDecayAnimationDuration(ms);
}

void ZRQTLevelmeterHStereo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
    {
        // Copies the meter's enabled state to both bars, so each bar repaints empty when disabled.
        mTopBar->setEnabled(isEnabled());
        mBottomBar->setEnabled(isEnabled());
    }
    ZRQTLevelmeterStereoBase::changeEvent(event);
}
