#include "StandInOutputStrip.h"

#include "ZRMXStyle.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTSVGIconDescription.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace mixora::test
{

StandInOutputStrip::StandInOutputStrip(QWidget* parent) : OutputViewBase(parent)
{
    meter = new ZRQTLevelmeterHStereo(this);
    meter->setFixedSize(216, 20);
    meter->setDecayAnimationDuration(0);
    mute = new ZRQTSVGIconCheckbox(this);
    mute->setFixedSize(24, 24);
    // The box is hit on its icon.
    mute->setIconSize(QSize(24, 24));
    ZRQTSVGIconDescription icon(QStringLiteral("vol-medium"), true);
    ZRMXStyle::channelIconColors(icon);
    mute->setIconDescription(icon);
    fader = new ZRMXVolumeSlider(this);
    fader->setOrientation(Qt::Horizontal);
    fader->setRange(0, 100);
    fader->setFixedSize(220, 26);
    auto* row = new QHBoxLayout(this);
    row->addWidget(meter);
    row->addWidget(mute);
    row->addWidget(fader);
    connect(fader, &QAbstractSlider::valueChanged, this, &OutputViewBase::volumeChanged);
    // Any state other than Unchecked counts as muted, a partial check included.
    connect(mute, &QCheckBox::stateChanged, this, [this](int state) { emit mutedChanged(state != Qt::Unchecked); });
    resize(520, 57);
}

StandInOutputStrip::~StandInOutputStrip() = default;

void StandInOutputStrip::setVolume(int volume)
{
    calls << QStringLiteral("setVolume %1").arg(volume);
    // The call is logged before this check, so an ignored value still shows up: 120 is above the
    // maximum of 100 yet leaves "setVolume 120" in calls.
    if (volume < fader->minimum() || volume > fader->maximum() || volume == fader->value())
        return;
    const QSignalBlocker quiet(fader);
    fader->setValue(volume);
}

void StandInOutputStrip::setMuted(bool muted)
{
    calls << QStringLiteral("setMuted %1").arg(muted);
    if (mute->isChecked() == muted)
        return;
    const QSignalBlocker quiet(mute);
    mute->setChecked(muted);
}

void StandInOutputStrip::setOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    calls << QStringLiteral("setOutputSelector %1").arg(QString::fromStdString(output.GetOutputId()));
    shownOutput = output;
}

ZRQTLevelmeterStereoBase* StandInOutputStrip::levelmeter() const
{
    return meter;
}

} // namespace mixora::test
