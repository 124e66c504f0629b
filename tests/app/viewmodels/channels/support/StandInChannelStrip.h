#pragma once

// A plain channel strip for the view model tests: two real vertical faders,
// three real icon check boxes (local mute, stream mute, link) and a real
// stereo meter, laid out in a shown window so that QTest can drag and click
// them. It follows the strips' rule: a value given by the program that the
// control already shows (or a fader value outside 0..100) changes nothing,
// and a value it takes never comes back as a user change. Every call the
// view model makes is written down.

#include "InputMixerViewBase.h"
#include "ZRQTSVGIconDescription.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QAbstractSlider;
class QCheckBox;
class ZRMXVolumeSlider;
class ZRQTLevelmeterHStereo;
class ZRQTSVGIconCheckbox;

namespace mixora::test
{

class StandInChannelStrip : public InputMixerViewBase
{
    Q_OBJECT

public:
    explicit StandInChannelStrip(QWidget* parent = nullptr);
    ~StandInChannelStrip() override;

    void setLocalGain(int gain) override;
    void setStreamGain(int gain) override;
    void setLocalMuted(bool muted) override;
    void setStreamMuted(bool muted) override;
    void setLinked(bool linked) override;
    void setAvailable(bool available) override;
    void setName(const QString& name) override;
    void setInputIcon(const ZRQTSVGIconDescription& description, const QColor& channelColor) override;
    void setInputIconVisible(bool visible) override;
    ZRQTLevelmeterStereoBase* levelmeter() const override;
    bool nameButtonIconDescription(ZRQTSVGIconDescription& description) const override;
    void setNameButtonIconDescription(const ZRQTSVGIconDescription& description) override;

    // The calls of the view model, as "setLocalGain 70", "setName Music", ...
    QStringList calls;
    void clearCalls() { calls.clear(); }

    ZRMXVolumeSlider* localFader = nullptr;
    ZRMXVolumeSlider* streamFader = nullptr;
    ZRQTSVGIconCheckbox* localMute = nullptr;
    ZRQTSVGIconCheckbox* streamMute = nullptr;
    ZRQTSVGIconCheckbox* link = nullptr;
    ZRQTLevelmeterHStereo* meter = nullptr;

    bool available = true;
    QString name;
    bool inputIconVisible = false;
    ZRQTSVGIconDescription inputIcon;
    QColor inputIconColor;
    // Without a name button the icon calls find nothing.
    bool hasNameButton = true;
    ZRQTSVGIconDescription nameIcon{QStringLiteral("popoverDown.svg")};

private:
    void setFader(QAbstractSlider* fader, int value);
    void setBox(QCheckBox* box, bool checked);
};

// Drags a fader's handle by the given value steps (up is more) with the
// mouse, one step at a time; the fader must be in a shown window.
void DragFaderBy(ZRMXVolumeSlider* fader, int steps);
// The centre of the fader's handle, in its own coordinates.
QPoint FaderHandleCentre(ZRMXVolumeSlider* fader);
// The point of the fader's groove that stands for the value.
QPoint FaderPointOf(ZRMXVolumeSlider* fader, int value);

} // namespace mixora::test
