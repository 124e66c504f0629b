#pragma once

// What the double-monitoring alert service reads of a channel list: the main
// microphone's channel, the microphone settings view model and the channel
// list model. The channel list view model offers these; the service holds it
// weakly through this face.

#include <memory>

class InputMixerViewModel;
class MicSettingsViewModel;
class ZRMXChannelListModel;

class ZRMXDoubleMonitoringChannels
{
public:
    virtual ~ZRMXDoubleMonitoringChannels() = default;

    // The main microphone's channel (the first one), or empty.
    virtual std::shared_ptr<InputMixerViewModel> mainMicrophoneInput() const = 0;
    virtual std::shared_ptr<MicSettingsViewModel> micSettingsViewModel() const = 0;
    virtual std::weak_ptr<ZRMXChannelListModel> channelListModel() const = 0;
};
