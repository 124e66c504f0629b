#pragma once

// The interface through which the control server finds the view models whose
// state it reports and changes, learns of channel-list, microphone and
// monitored-mix changes, and asks for the monitored mix to be switched. The
// server reaches the view models no other way. The main view model is the
// data source in normal operation; the first-start wizard's view model
// stands in while the wizard runs.
//
// GUI thread only: the signals are emitted and the getters called on the
// thread of the view models; every connection made to them is direct. The
// getters hand out shared ownership.

#include "MonitorOutputType.h"

#include <QObject>
#include <memory>
#include <vector>

class InputMixerViewModel;
class MicSettingsViewModel;
class OutputViewModel;
class ZRMXLocalMixOutputSelectionViewModel;

class ZRMXWebSocketDatasourceBase : public QObject
{
    Q_OBJECT
public:
    explicit ZRMXWebSocketDatasourceBase(QObject* parent = nullptr);
    ~ZRMXWebSocketDatasourceBase() override;

    // Re-announces the whole state, so that every listener sends fresh
    // notifications: channelsUpdated, isMicrophoneConnected and
    // outputTypeChanged (with the mix the engine monitors, not
    // monitorOutputType), then the change signals of the monitor-mix output,
    // the stream-mix output and the microphone panel, each where there is
    // one.
    void notifyAll();

signals:
    void isMicrophoneConnected(bool connected);
    // The list of channels (inputMixerViewModels) changed.
    void channelsUpdated(ZRMXWebSocketDatasourceBase* dataSource);
    void outputTypeChanged(MonitorOutputType type);

public slots:
    // The current channels in channel-list order; empty when there are none.
    virtual std::vector<std::shared_ptr<InputMixerViewModel>> inputMixerViewModels() const = 0;
    // Each may be empty.
    virtual std::shared_ptr<OutputViewModel> localOutputViewModel() const = 0;
    virtual std::shared_ptr<OutputViewModel> streamOutputViewModel() const = 0;
    virtual std::shared_ptr<MicSettingsViewModel> micSettingsViewModel() const = 0;
    virtual std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> localMixOutputSelectionViewModel() const = 0;
    virtual MonitorOutputType monitorOutputType() const = 0;
    // Switches the monitored mix; an implementation that switches emits
    // outputTypeChanged with the new value.
    virtual void setOutputType(MonitorOutputType type) = 0;
};
