#pragma once

// The widget face of a channel strip, as its view model sees it: the
// setters that show the channel's values (each leaves a value the control
// already shows alone and never reports a value it was given as a user
// change), the strip's level meter and the icon of its name button, and the
// signals of the user's own changes. The channel strip derives from it; so
// can any other widget that shows one channel. GUI thread only.

#include <QColor>
#include <QString>
#include <QWidget>

class ZRQTLevelmeterStereoBase;
class ZRQTSVGIconDescription;

class InputMixerViewBase : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    ~InputMixerViewBase() override;

    // Fader values are percentages 0 to 100; others are ignored.
    virtual void setLocalGain(int gain) = 0;
    virtual void setStreamGain(int gain) = 0;
    virtual void setLocalMuted(bool muted) = 0;
    virtual void setStreamMuted(bool muted) = 0;
    virtual void setLinked(bool linked) = 0;
    virtual void setAvailable(bool available) = 0;
    virtual void setName(const QString& name) = 0;
    // The input icon, drawn on a rounded square of the channel colour.
    virtual void setInputIcon(const ZRQTSVGIconDescription& description, const QColor& channelColor) = 0;
    virtual void setInputIconVisible(bool visible) = 0;

    // The strip's stereo meter; null when it has none.
    virtual ZRQTLevelmeterStereoBase* levelmeter() const = 0;
    // The icon of the name button (its popover arrow): false when the strip
    // has no name button, and then the description is left alone.
    virtual bool nameButtonIconDescription(ZRQTSVGIconDescription& description) const = 0;
    // Nothing when the strip has no name button.
    virtual void setNameButtonIconDescription(const ZRQTSVGIconDescription& description) = 0;

signals:
    void localGainChanged(int gain);
    void localMutedChanged(bool muted);
    void streamGainChanged(int gain);
    void streamMutedChanged(bool muted);
    void linkGainsChanged(bool linked);
};
