#pragma once

// A plain output strip for the view model tests: a real horizontal fader,
// a real mute check box and a real stereo meter, laid out so that QTest can
// drag and click them. As the strips do, it ignores a volume outside 0..100
// and never reports a value the program gave it as a user change. Every
// call the view model makes is written down.

#include "OutputViewBase.h"

#include <QStringList>

class ZRMXVolumeSlider;
class ZRQTLevelmeterHStereo;
class ZRQTSVGIconCheckbox;

namespace mixora::test
{

class StandInOutputStrip : public OutputViewBase
{
    Q_OBJECT

public:
    explicit StandInOutputStrip(QWidget* parent = nullptr);
    ~StandInOutputStrip() override;

    void setVolume(int volume) override;
    void setMuted(bool muted) override;
    void setOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& output) override;
    ZRQTLevelmeterStereoBase* levelmeter() const override;

    // "setVolume 120", "setMuted 1", "setOutputSelector <output id>".
    QStringList calls;

    ZRMXVolumeSlider* fader = nullptr;
    ZRQTSVGIconCheckbox* mute = nullptr;
    ZRQTLevelmeterHStereo* meter = nullptr;
    ZRMX_Settings::ZRMXOutputSelector shownOutput;
};

} // namespace mixora::test
