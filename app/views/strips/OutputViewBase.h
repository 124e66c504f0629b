#pragma once

// The widget face of an output strip, as its view model sees it: volume,
// mute and the shown output device, the strip's level meter, and the
// signals of the user's own changes. The output strip derives from it. GUI
// thread only.

#include "ZRMXOutputSelector.h"

#include <QWidget>

class ZRQTLevelmeterStereoBase;

class OutputViewBase : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    ~OutputViewBase() override;

    // A percentage; values outside the slider's range are ignored.
    virtual void setVolume(int volume) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& output) = 0;
    // The strip's stereo meter; null when it has none.
    virtual ZRQTLevelmeterStereoBase* levelmeter() const = 0;

signals:
    void volumeChanged(int volume);
    void mutedChanged(bool muted);
};
