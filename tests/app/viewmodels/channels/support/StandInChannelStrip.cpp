#include "StandInChannelStrip.h"

#include "ZRMXStyle.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTSVGIconCheckbox.h"

#include "support/UserInput.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace mixora::test
{

namespace
{

ZRMXVolumeSlider* MakeFader(QWidget* parent)
{
    auto* fader = new ZRMXVolumeSlider(parent);
    fader->setOrientation(Qt::Vertical);
    // The 0..100 range is the bound that setFader checks against, so a value outside it is dropped
    // there.
    fader->setRange(0, 100);
    fader->setFixedSize(20, 220);
    return fader;
}

// A box shows (and is hit on) its icon.
ZRQTSVGIconCheckbox* MakeBox(QWidget* parent, const char* icon)
{
    auto* box = new ZRQTSVGIconCheckbox(parent);
    box->setFixedSize(24, 24);
    box->setIconSize(QSize(24, 24));
    ZRQTSVGIconDescription description(QString::fromLatin1(icon), true);
    // The icon takes its colours from the style's channel icon colours, so the box is drawn with
    // the channel colours.
    ZRMXStyle::channelIconColors(description);
    box->setIconDescription(description);
    return box;
}

} // namespace

StandInChannelStrip::StandInChannelStrip(QWidget* parent) : InputMixerViewBase(parent)
{
    meter = new ZRQTLevelmeterHStereo(this);
    meter->setFixedHeight(20);
    // With no decay animation the meter shows a level at once, without waiting on an animation.
    meter->setDecayAnimationDuration(0);
    link = MakeBox(this, "linkChannel");
    localFader = MakeFader(this);
    streamFader = MakeFader(this);
    localMute = MakeBox(this, "muteLocal");
    streamMute = MakeBox(this, "muteStream");

    auto* column = new QVBoxLayout(this);
    column->addWidget(meter);
    column->addWidget(link, 0, Qt::AlignHCenter);
    auto* faders = new QHBoxLayout();
    auto* local = new QVBoxLayout();
    local->addWidget(localFader, 0, Qt::AlignHCenter);
    local->addWidget(localMute);
    auto* stream = new QVBoxLayout();
    stream->addWidget(streamFader, 0, Qt::AlignHCenter);
    stream->addWidget(streamMute);
    faders->addLayout(local);
    faders->addSpacing(20);
    faders->addLayout(stream);
    column->addLayout(faders);

    // Only user input reaches these connections; the program's own changes are kept from them by
    // the signal blockers in setFader and setBox.
    connect(localFader, &QAbstractSlider::valueChanged, this, &InputMixerViewBase::localGainChanged);
    connect(streamFader, &QAbstractSlider::valueChanged, this, &InputMixerViewBase::streamGainChanged);
    // Only Qt::Checked counts as muted, so a partially checked state would be sent as unmuted.
    connect(localMute, &QCheckBox::stateChanged, this,
            [this](int state) { emit localMutedChanged(state == Qt::Checked); });
    connect(streamMute, &QCheckBox::stateChanged, this,
            [this](int state) { emit streamMutedChanged(state == Qt::Checked); });
    connect(link, &QCheckBox::stateChanged, this, [this](int state) { emit linkGainsChanged(state == Qt::Checked); });
    resize(143, 360);
}

StandInChannelStrip::~StandInChannelStrip() = default;

void StandInChannelStrip::setFader(QAbstractSlider* fader, int value)
{
    // For example, 120 on a 0..100 fader, or 45 on a fader already at 45, returns without touching
    // the widget.
    if (value < fader->minimum() || value > fader->maximum() || value == fader->value())
        return;
    // The blocker stops valueChanged, and with it localGainChanged or streamGainChanged, while the
    // value is set, and lifts when the function returns.
    const QSignalBlocker quiet(fader);
    fader->setValue(value);
}

void StandInChannelStrip::setBox(QCheckBox* box, bool checked)
{
    if (box->isChecked() == checked)
        return;
    // Blocking stateChanged keeps the program's mute or link state from being emitted as
    // localMutedChanged, streamMutedChanged or linkGainsChanged.
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

void StandInChannelStrip::setLocalGain(int gain)
{
    // The call is recorded before setFader's checks, so calls also lists calls that change
    // nothing; the bool setters record 1 or 0.
    calls << QStringLiteral("setLocalGain %1").arg(gain);
    setFader(localFader, gain);
}

void StandInChannelStrip::setStreamGain(int gain)
{
    calls << QStringLiteral("setStreamGain %1").arg(gain);
    setFader(streamFader, gain);
}

void StandInChannelStrip::setLocalMuted(bool muted)
{
    calls << QStringLiteral("setLocalMuted %1").arg(muted);
    setBox(localMute, muted);
}

void StandInChannelStrip::setStreamMuted(bool muted)
{
    calls << QStringLiteral("setStreamMuted %1").arg(muted);
    setBox(streamMute, muted);
}

void StandInChannelStrip::setLinked(bool linked)
{
    calls << QStringLiteral("setLinked %1").arg(linked);
    setBox(link, linked);
}

void StandInChannelStrip::setAvailable(bool isAvailable)
{
    calls << QStringLiteral("setAvailable %1").arg(isAvailable);
    // Disabled widgets ignore mouse clicks, so a strip made unavailable takes no user input on the
    // meter, the faders or the mute boxes.
    available = isAvailable;
    meter->setEnabled(isAvailable);
    localFader->setEnabled(isAvailable);
    streamFader->setEnabled(isAvailable);
    localMute->setEnabled(isAvailable);
    streamMute->setEnabled(isAvailable);
}

void StandInChannelStrip::setName(const QString& text)
{
    calls << QStringLiteral("setName %1").arg(text);
    name = text;
}

void StandInChannelStrip::setInputIcon(const ZRQTSVGIconDescription& description, const QColor& channelColor)
{
    calls << QStringLiteral("setInputIcon %1").arg(description.fileName());
    inputIcon = description;
    inputIconColor = channelColor;
}

void StandInChannelStrip::setInputIconVisible(bool visible)
{
    calls << QStringLiteral("setInputIconVisible %1").arg(visible);
    inputIconVisible = visible;
}

ZRQTLevelmeterStereoBase* StandInChannelStrip::levelmeter() const
{
    return meter;
}

bool StandInChannelStrip::nameButtonIconDescription(ZRQTSVGIconDescription& description) const
{
    // Without a name button the description passed in is left as it was.
    if (!hasNameButton)
        return false;
    description = nameIcon;
    return true;
}

void StandInChannelStrip::setNameButtonIconDescription(const ZRQTSVGIconDescription& description)
{
    calls << QStringLiteral("setNameButtonIconDescription %1").arg(description.fileName());
    // The call is recorded even without a name button, but the icon is kept only when there is
    // one.
    if (hasNameButton)
        nameIcon = description;
}

QPoint FaderHandleCentre(ZRMXVolumeSlider* fader)
{
    QStyleOptionSlider option;
    option.initFrom(fader);
    option.orientation = fader->orientation();
    // A vertical slider shows its minimum at the bottom unless it is inverted, so upsideDown is
    // the opposite of invertedAppearance for vertical faders.
    option.upsideDown =
        fader->orientation() == Qt::Horizontal ? fader->invertedAppearance() : !fader->invertedAppearance();
    option.minimum = fader->minimum();
    option.maximum = fader->maximum();
    // The slider's current position is used, so during a drag this follows the handle rather than
    // the last committed value.
    option.sliderPosition = fader->sliderPosition();
    option.sliderValue = fader->value();
    option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
    return fader->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, fader).center();
}

QPoint FaderPointOf(ZRMXVolumeSlider* fader, int value)
{
    QStyleOptionSlider option;
    option.initFrom(fader);
    option.orientation = fader->orientation();
    option.upsideDown =
        fader->orientation() == Qt::Horizontal ? fader->invertedAppearance() : !fader->invertedAppearance();
    option.minimum = fader->minimum();
    option.maximum = fader->maximum();
    // This is the same geometry as FaderHandleCentre, but with the handle placed at the given
    // value.
    option.sliderPosition = value;
    option.sliderValue = value;
    option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
    return fader->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, fader).center();
}

void DragFaderBy(ZRMXVolumeSlider* fader, int steps)
{
    const int start = fader->value();
    const QPoint grip = FaderHandleCentre(fader);
    QTest::mousePress(fader, Qt::LeftButton, {}, grip);
    // For example, with steps -3 from 50 the loop runs three times, to the points for 49, 48 and
    // 47; with 0 steps it presses and releases at the grip without moving.
    const int direction = steps >= 0 ? 1 : -1;
    QPoint at = grip;
    for (int step = 1; step <= steps * direction; ++step)
    {
        // The handle's centre for the next value, moved by its offset from
        // where the press caught it.
        at = FaderPointOf(fader, start + step * direction) + (grip - FaderPointOf(fader, start));
        QTest::mouseMove(fader, at);
    }
    // The release happens where the last move ended, so the fader keeps the last value reached.
    QTest::mouseRelease(fader, Qt::LeftButton, {}, at);
}

} // namespace mixora::test
