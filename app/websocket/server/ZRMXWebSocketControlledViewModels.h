#pragma once

// What the control server reads and changes on the program's view models:
// one channel, one mix output, the microphone panel and the choice of the
// monitor mix's output device. A view model that the server may reach
// derives from its face here (the face is its QObject base) and implements
// the getters and setters with the view model's own behaviour: percentages
// 0 to 100 (the link delta -100 to 100), converted to ratios, clamped and
// written through its model. The server calls them as the views do, on the
// GUI thread, and listens to the signals declared here; a setter emits its
// signal synchronously, before it returns.

#include "ZRAVUTF8String.h"
#include "ZRMXInputSelector.h"
#include "ZRMXOutputSelector.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <string>


// One channel: an input in both mixes.
class ZRMXControlledInputMixer : public QObject
{
    Q_OBJECT
public:
    explicit ZRMXControlledInputMixer(QObject* parent = nullptr);
    ~ZRMXControlledInputMixer() override;

    virtual ZRMX_Settings::ZRMXInputSelector inputSelector() const = 0;
    virtual QString name() const = 0;
    virtual QColor color() const = 0;
    virtual bool isAvailable() const = 0;
    virtual bool isLinked() const = 0;
    virtual int linkedDelta() const = 0;
    virtual int localVolume() const = 0;
    virtual int streamVolume() const = 0;
    virtual bool isLocalMuted() const = 0;
    virtual bool isStreamMuted() const = 0;

    // A linked channel moves its other fader by the stored difference.
    virtual void setLocalVolume(int percent) = 0;
    virtual void setStreamVolume(int percent) = 0;
    virtual void setLocalMuted(bool muted) = 0;
    virtual void setStreamMuted(bool muted) = 0;
    // Linking stores the difference of the faders' positions at that moment.
    virtual void setLinked(bool linked) = 0;

signals:
    // One of the channel's values changed; the input id of its selector.
    void inputMixerChanged(ZRAVUTF8String mixId);
};

// The output of one mix.
class ZRMXControlledOutput : public QObject
{
    Q_OBJECT
public:
    explicit ZRMXControlledOutput(QObject* parent = nullptr);
    ~ZRMXControlledOutput() override;

    virtual int volume() const = 0;
    virtual bool isMuted() const = 0;
    virtual void setVolume(int percent) = 0;
    virtual void setMuted(bool muted) = 0;

signals:
    void outputMixerChanged();
};

// The microphone's hardware settings as the panel shows them.
class ZRMXControlledMicSettings : public QObject
{
    Q_OBJECT
public:
    explicit ZRMXControlledMicSettings(QObject* parent = nullptr);
    ~ZRMXControlledMicSettings() override;

    virtual int gain() const = 0;
    virtual int outputVolume() const = 0;
    // The monitoring balance between microphone and computer audio.
    virtual int micPcRatio() const = 0;
    virtual bool isLowcutOn() const = 0;
    virtual bool isClipguardOn() const = 0;

    virtual void setGain(int percent) = 0;
    virtual void setOutputVolume(int percent) = 0;
    virtual void setMicPcRatio(int percent, bool apply) = 0;
    virtual void setLowcutOn(bool on) = 0;
    virtual void setClipguardOn(bool on) = 0;

signals:
    // After every change made through the panel or these setters; not for
    // values polled from the microphone.
    void microphoneSettingsChanged();
};

// The choice of the monitor mix's output device.
class ZRMXControlledOutputSelection : public QObject
{
    Q_OBJECT
public:
    explicit ZRMXControlledOutputSelection(QObject* parent = nullptr);
    ~ZRMXControlledOutputSelection() override;

    virtual ZRMX_Settings::ZRMXOutputSelector currentOutput() const = 0;
    // May ask the user first (a modal question, run in a nested event loop)
    // and return only once it is answered; the user may decline, and the
    // current output then stays.
    virtual void selectOutput(const ZRMX_Settings::ZRMXOutputSelector& output) = 0;

signals:
    void selectedOutputChanged(ZRMX_Settings::ZRMXOutputSelector output);
};
