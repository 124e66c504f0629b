#pragma once

// The view model of the main microphone's hardware settings: it converts
// between the integer percentages of the panel and the control server and
// the ratios of MicSettingsModel (which writes the microphone at once),
// reports every change by a signal, follows the engine's microphone
// notifications and the polled hardware values, changes the audio sample
// rate and starts firmware updates of the microphone.
//
// GUI thread only, except the device observer's function, which the engine
// calls on its notifying thread; it only posts the work to the GUI thread,
// guarded so that a view model released in the meantime is skipped.

#include "KVObserverDelegate.h"
#include "ZRMXFirmwareUpdateServiceDelegate.h"
#include "ZRMXMicHardwareSettings.h"
#include "ZRMXSettingsTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class MicSettingsModel;
class MicSettingsView;
class QWidget;
class ZRMXPopoverView;
class ZRQTLevelmeterStereoViewModel;
class ZRMXMicrophoneInterface;
class ZRMXTervaneMicHardwareSettingsReader;

class MicSettingsViewModel : public QObject,
                             public ZRMXTervaneMicHardwareSettingsObserver,
                             public ZRMXFirmwareUpdateServiceDelegate,
                             public std::enable_shared_from_this<MicSettingsViewModel>
{
    Q_OBJECT

public:
    // With the model gone the view model stays inert: it keeps neither the
    // model nor the parent and listens to no device notification.
    MicSettingsViewModel(std::weak_ptr<MicSettingsModel> model, QWidget* parentWidget);
    ~MicSettingsViewModel() override;
    MicSettingsViewModel(const MicSettingsViewModel&) = delete;
    MicSettingsViewModel& operator=(const MicSettingsViewModel&) = delete;

    // The parent of the firmware dialogs and of later popovers.
    void setParentWidget(QWidget* parentWidget);
    // The reader whose polling stops while a firmware update runs.
    void setHardwareReader(std::weak_ptr<ZRMXTervaneMicHardwareSettingsReader> reader);
    // The first-start wizard never offers a firmware update.
    void setFirmwareUpdateButtonHidden(bool hidden);
    bool isFirmwareUpdateButtonHidden() const { return mFirmwareButtonHidden; }
    // Whether the panel offers the firmware update now: not while hidden;
    // with a firmware file of the engine for the model and a main
    // microphone, only when the file is newer than the installed firmware or
    // Ctrl was held at the last input event.
    bool isFirmwareUpdateOffered() const;

    // Builds a new panel in a new popover below the anchor (the previous
    // popover goes with its panel), fills it, removes the controls the main
    // microphone lacks and shows it. Nothing without the model or a parent.
    void showPopover(QWidget* anchor);
    // Closes and deletes the popover; its level meter stops.
    void closePopover();
    // The panel while its popover is open, and the popover last built.
    MicSettingsView* panel() const;
    ZRMXPopoverView* popover() const;

    // The main microphone changed: the stored settings are written to it and
    // its name is announced again.
    void reloadMicrophone();

    // Reads; 0, false or "" without the model.
    int gain() const;
    int outputVolume() const;
    int micPcRatio() const;
    bool isLowcutOn() const;
    bool isClipguardOn() const;
    QString customName() const;
    QString defaultName() const;
    QString firmwareVersion() const;

    // Writes through the model and emits microphoneSettingsChanged; nothing
    // without the model. They leave the microphone's dial alone.
    void setGain(int percent);
    void setOutputVolume(int percent);
    void setLowcutOn(bool on);
    void setClipguardOn(bool on);
    // The mic/PC balance (100: no direct microphone signal on the
    // headphones). With apply false nothing is written (the slider goes
    // back to a value the microphone still has); either way the dial is
    // given the balance and microphoneSettingsChanged is emitted.
    void setMicPcRatio(int percent, bool apply);
    // Not read back from the microphone; emits nothing.
    void setDirectionalPattern(int percent);
    // An empty name stores the microphone's default name; the same name
    // does nothing.
    void setName(const QString& name);

    // The panel's moves. Gain, output volume and balance also give the
    // microphone's dial (second model only) the slider moved last. A
    // balance move is only reported here: the receiver of
    // ratioMicPcChangedByUI applies it or puts the slider back, and
    // microphoneSettingsChanged follows its decision.
    void onGainChanged(int percent);
    void onVolumeChanged(int percent);
    void onRatioMicPcChanged(int newValue, int oldValue);
    // Sets the driver's rate and emits sampleRateChangedByUI; a rate the
    // driver refused is also reported by sampleRateChangeFailed.
    void onSampleRateChanged(int rate);

    // Starts a firmware update of the main microphone with the engine's file
    // for its model, or, while Ctrl is held, with a file the user picks.
    void startFirmwareUpdate();
    // Asks for a firmware file, starting in the folder of the last one (the
    // home folder when that has gone); empty when cancelled.
    static QString selectFirmwareFile(QWidget* parent);

    // Polled values of a microphone; those of another microphone than the
    // main one are ignored.
    void hardwareSettingsChanged(const std::string& hardwareId, const ZRMXMicHardwareSettings& values,
                                 const std::vector<std::string>& changedKeys) override;

signals:
    void nameChanged(QString name);
    void firmwareUpdateStarted();
    // Also the delegate call of the firmware update service: its body is the
    // signal's.
    void firmwareUpdateFinished() override;
    void microphoneSettingsChanged();
    int ratioMicPcChangedByUI(int newValue, int oldValue);
    int sampleRateChangedByUI(int newValue);
    // After sampleRateChangedByUI when the driver refused the rate, so that
    // nothing waits for a change that will not come.
    void sampleRateChangeFailed(int rate);

private:
    static std::shared_ptr<ZRMXMicrophoneInterface> mainMicrophone();
    // Sets the function of the second model's hardware dial: 1 gain, 2 output
    // volume, 3 the mic/PC balance.
    void selectDialFunction(int64_t function);
    // The panel's parts of showPopover.
    bool createView();
    void connectView();
    void refreshView(bool updateName);
    void updateModelSpecificControls();
    void onPopoverClosed();
    // Puts the name into the panel's field without it coming back as the
    // user's change.
    void setPanelName(const QString& name);

    std::weak_ptr<MicSettingsModel> mModel;
    std::weak_ptr<ZRMXTervaneMicHardwareSettingsReader> mHardwareReader;
    QPointer<QWidget> mParentWidget;
    bool mFirmwareButtonHidden = false;
    KVObserverDelegate mDeviceObserver;
    bool mObserverAttached = false;
    // The popover owns the panel; both are watched, so whichever goes
    // first, nothing is deleted twice.
    QPointer<MicSettingsView> mPanel;
    QPointer<ZRMXPopoverView> mPopover;
    std::shared_ptr<ZRQTLevelmeterStereoViewModel> mLevelmeter;
    // While the view model itself puts a name into the panel's field.
    bool mSettingPanelName = false;
};
