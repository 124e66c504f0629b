#pragma once

// The horizontal strip of one output mix: title, device button, stereo level
// meter, mute box with a volume icon, volume slider and listen switch. Its
// view model pushes volume, mute and the output into it; the window sets its
// mixer type (1 monitor mix, 2 stream mix) and wires the listen switches of
// the two strips to each other. GUI thread only.

#include "MonitorOutputType.h"
#include "OutputViewBase.h"
#include "ZRMXOutputSelector.h"

#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class ZRMXAudioDevicePopup;
class ZRMXMonitorSwitchCheckbox;
class ZRMXVolumeSlider;
class ZRQTLevelmeterHStereo;
class ZRQTSVGIconCheckbox;

class OutputView : public OutputViewBase
{
    Q_OBJECT

public:
    explicit OutputView(QWidget* parent = nullptr);
    ~OutputView() override;

    void setOutputMixerType(int type);
    int outputMixerType() const { return mType; }
    void setOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& output) override;
    void setVolume(int volume) override;
    void setMuted(bool muted) override;
    void setDeviceIconVisible(bool visible);
    void setControlsEnabled(bool enabled);

    ZRMXAudioDevicePopup* devicePopoverButton() const;
    ZRQTLevelmeterStereoBase* levelmeter() const override;
    ZRQTLevelmeterHStereo* levelmeterWidget() const;
    // The name shown for the monitor-mix output; an empty stored name is
    // looked up among the engine's outputs and kept.
    std::string outputName();

    // The child widgets, for the window's wiring and for tests.
    QLabel* outputLabel() const;
    ZRQTSVGIconCheckbox* muteCheckBox() const;
    ZRMXVolumeSlider* volumeSlider() const;
    ZRMXMonitorSwitchCheckbox* monitorTypeSwitch() const;
    // The icon file name the mute box shows now.
    QString volumeIconName() const { return mVolumeIconName; }

public slots:
    void monitorSwitched(MonitorOutputType type);

signals:
    void devicePopoverButtonClicked(QAbstractButton* anchor);
    void outputTypeListenedToChanged(MonitorOutputType type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Form;

    void setControlConnected(int control, bool connect);
    void updateTitleAndDevice();
    void updateVolumeIcon();
    void updateListenToolTip();

    std::unique_ptr<Form> mForm;
    int mType = 2;
    ZRMX_Settings::ZRMXOutputSelector mOutput;
    bool mDeviceIconVisible = true;
    std::map<int, QMetaObject::Connection> mConnections;
    QString mVolumeIconName;
};
