#pragma once

// The logic of one channel strip: one input of the mixer with its monitor-mix
// ("local") and stream-mix faders and mutes, the link between the faders, its
// name, icon and colour, its availability and its level meter. Values cross
// this interface as percentages 0 to 100 (the link delta -100 to 100); the
// model keeps ratios. The model is held weakly: when it is gone the getters
// answer their defaults and the setters do nothing. The strip is not owned;
// when Qt deletes it first, the view model simply has no view any more. GUI
// thread only.

#include "ZRAVUTF8String.h"
#include "InputMixerViewBase.h"
#include "ZRMXInputSelector.h"
#include "ZRMXMicHardwareSettings.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

class InputMixerModel;

class ZRQTLevelmeterStereoViewModel;


class InputMixerViewModel : public QObject, public ZRMXTervaneMicHardwareSettingsObserver
{
    Q_OBJECT

public:
    // With a live model: the level-meter view model (not started: the
    // channel list starts it for an available input), the node tables, the
    // strip filled and wired.
    InputMixerViewModel(std::weak_ptr<InputMixerModel> model, InputMixerViewBase* view, QObject* parent = nullptr);
    ~InputMixerViewModel() override;

    int modelId() const;
    ZRMX_Settings::ZRMXInputSelector inputSelector() const;
    bool isAvailable() const;
    bool isLinked() const;
    int linkedDelta() const;
    int localVolume() const;
    int streamVolume() const;
    bool isLocalMuted() const;
    bool isStreamMuted() const;
    QString name() const;
    // The colour of the channel's mixer node; transparent without one.
    QColor color() const;
    QString iconName() const;
    std::shared_ptr<ZRQTLevelmeterStereoViewModel> levelmeterViewModel() const { return mLevelmeterViewModel; }
    InputMixerViewBase* view() const { return mView.data(); }

    // A linked partner fader follows (the link inverted while exactly Ctrl
    // is held), limited so that both stay within 0..100.
    void setLocalVolume(int percent);
    void setStreamVolume(int percent);
    // Linking stores the faders' present spacing as the delta, unlinking 0.
    void setLinked(bool linked);
    void setLocalMuted(bool muted);
    void setStreamMuted(bool muted);
    void setAvailable(bool available);
    void setName(const QString& name);
    // Pushes every value into the strip, then its icon. Emits nothing.
    void refreshView();
    void updateInputIcon();
    // The strip's local mute box no longer reaches setLocalMuted; it still
    // emits localMutedChangedByUI (the microphone channel asks first).
    void disconnectLocalMute();

    void hardwareSettingsChanged(const std::string& hardwareId, const ZRMXMicHardwareSettings& values,
                                 const std::vector<std::string>& changedKeys) override;

signals:
    void localMutedChangedByUI(bool muted);
    // One of the channel's values changed through this view model; the input
    // id of the channel's input.
    void inputMixerChanged(ZRAVUTF8String mixId);

private:
    void connectView();
    void fillNodeTables();
    int nodeId() const;
    // Whether the partner fader follows a move now: linked XOR exactly Ctrl
    // held (read live from the keyboard).
    bool partnerFollows(InputMixerModel& model) const;
    void emitChanged();

    std::weak_ptr<InputMixerModel> mModel;
    QPointer<InputMixerViewBase> mView;
    std::shared_ptr<ZRQTLevelmeterStereoViewModel> mLevelmeterViewModel;
    QMetaObject::Connection mLocalMuteConnection;
    bool mMicrophoneMuted = false;
    std::map<int, QString> mIconTable;
    std::map<int, QColor> mColorTable;
};
