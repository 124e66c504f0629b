#pragma once

// The row of channel strips: one InputMixerViewModel and one strip of the
// channel list view per input model of the channel list model, in the
// model's order (the main microphone's channel first). Channels are added
// from the add-input popover of the first free slot, fed from another input
// or removed from the input selection popover of their name button, muted
// in both mixes by a click on their icon, and follow the availability of
// capture devices. The microphone channel opens the microphone settings
// popover instead, carries the microphone's name, offers no removal, and
// its monitor-mix unmute goes through the double-monitoring alert service.
//
// The model is held weakly and the view by a guarded pointer: without
// either, every operation that builds or changes channels does nothing.
// Always held by a shared reference. GUI thread only.

#include "InputMixerId.h"
#include "ZRMXDoubleMonitoringChannels.h"
#include "ZRMXInputID.h"
#include "ZRMXInputSelector.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class InputMixerModel;
class InputMixerViewModel;
class MicSettingsViewModel;
class OutputViewModel;
class QWidget;
class ZRMXAddInputMixerViewModel;
class ZRMXChannelListModel;
class ZRMXChannelListView;
class ZRMXDoubleMonitoringAlertService;
class ZRMXInputMixerSelectionViewModel;
class ZRMXInputPlaceholderView;
class ZRMXTervaneMicHardwareSettingsReader;

class ZRMXChannelListViewModel : public QObject,
                                 public ZRMXDoubleMonitoringChannels,
                                 public std::enable_shared_from_this<ZRMXChannelListViewModel>
{
    Q_OBJECT

public:
    // Creates the microphone settings, input selection and add-input view
    // models (the first only while the model lives) and wires the view;
    // builds no channel yet.
    ZRMXChannelListViewModel(std::weak_ptr<ZRMXChannelListModel> model, ZRMXChannelListView* view,
                             std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> reader, QObject* parent = nullptr);
    ~ZRMXChannelListViewModel() override;
    ZRMXChannelListViewModel(const ZRMXChannelListViewModel&) = delete;
    ZRMXChannelListViewModel& operator=(const ZRMXChannelListViewModel&) = delete;

    // Every strip made anew from the model's input models (re-read from the
    // mixer configuration first with reloadModel).
    void rebuildChannels(bool reloadModel);
    // Capture devices that went or came back turn their channels unavailable
    // or available again; true when no channel changed (also without the
    // model).
    bool updateAvailability();
    // The microphone changed: its channel takes the engine's main
    // microphone input and the microphone settings are applied to it.
    void reloadMainMicrophone();
    // The channel keeps its place and model id.
    void replaceChannelInput(InputMixerId modelId, const ZRMX_Settings::ZRMXInputSelector& input,
                             bool skipReconfiguration);
    // The gap closes; the model drops the input from both mixes.
    void removeChannel(InputMixerId modelId, bool skipReconfiguration);
    void closePopovers();
    void setView(ZRMXChannelListView* view);
    // The question boxes about double monitoring, for the microphone
    // channel's unmute; replaces an earlier service.
    void createAlertService(std::weak_ptr<OutputViewModel> localOutput, QWidget* dialogParent);
    void setFirmwareUpdateButtonHidden(bool hidden);

    std::vector<std::shared_ptr<InputMixerViewModel>> channels() const { return mChannels; }
    std::shared_ptr<InputMixerViewModel> findViewModel(InputMixerId modelId) const;
    // The first channel, the main microphone's; empty (and a warning) when
    // there is none.
    std::shared_ptr<InputMixerViewModel> mainMicrophoneInput() const override;
    std::shared_ptr<MicSettingsViewModel> micSettingsViewModel() const override { return mMicSettingsViewModel; }
    std::shared_ptr<ZRMXInputMixerSelectionViewModel> inputSelectionViewModel() const
    {
        return mInputSelectionViewModel;
    }
    std::shared_ptr<ZRMXAddInputMixerViewModel> addInputViewModel() const { return mAddInputViewModel; }
    std::shared_ptr<ZRMXDoubleMonitoringAlertService> alertService() const { return mAlertService; }
    std::weak_ptr<ZRMXChannelListModel> channelListModel() const override { return mModel; }
    ZRMXChannelListView* view() const { return mView.data(); }
    // The selectors of all channels, as the popovers leave them out.
    const std::vector<ZRMX_Settings::ZRMXInputSelector>& inputsInUse() const { return mInputsInUse; }

signals:
    void channelsUpdated();
    void addedChannelFromUI();

private:
    void createSubViewModels();
    void connectViewSignals();
    // A strip and a view model for the input model, appended to the row.
    void buildChannel(const std::shared_ptr<InputMixerModel>& inputModel, bool autoScroll);
    // The microphone channel's name, removal lock and guarded local unmute.
    void setUpMicrophoneChannel(const std::shared_ptr<InputMixerViewModel>& channel);
    // Scrolls the row so that a channel added by the user is in view.
    void showNewChannel(InputMixerId modelId);
    void eraseInputInUse(const ZRMX_Settings::ZRMXInputSelector& input);

    void addChannelFromUI();
    void onAddInputClicked(ZRMXInputPlaceholderView* placeholder);
    void onAddInputPopoverClosed(const ZRMXInputID& selectedInput);
    void onInputIconClicked(InputMixerId modelId);
    void onNameButtonClicked(InputMixerId modelId);

    std::weak_ptr<ZRMXChannelListModel> mModel;
    QPointer<ZRMXChannelListView> mView;
    std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> mReader;
    std::vector<std::shared_ptr<InputMixerViewModel>> mChannels;
    std::shared_ptr<MicSettingsViewModel> mMicSettingsViewModel;
    std::shared_ptr<ZRMXAddInputMixerViewModel> mAddInputViewModel;
    std::shared_ptr<ZRMXInputMixerSelectionViewModel> mInputSelectionViewModel;
    QList<QMetaObject::Connection> mViewConnections;
    // The view deletes its placeholders on every reset; the guard empties
    // itself then.
    QPointer<ZRMXInputPlaceholderView> mClickedPlaceholder;
    std::vector<ZRMX_Settings::ZRMXInputSelector> mInputsInUse;
    QMetaObject::Connection mNameConnection;
    QMetaObject::Connection mChoiceConnection;
    QMetaObject::Connection mRemovalConnection;
    std::shared_ptr<ZRMXDoubleMonitoringAlertService> mAlertService;
};
