/*
 * Holds the program's fixed list of log channel names and registers every one of them, in list
 * order, at an early static-initialisation priority. Because of that, each channel's index follows
 * only from its place in this list. A ZRMXLogUnit that a source unit declares later with the same
 * name then finds the entry already present. count and name give read-only access to the list in
 * that same order.
 */
#include "ZRMXLogChannels.h"

namespace
{

// The order here is the registration order, and so the order of the channel indexes; inserting a
// name moves the index of every name after it.
const char* const kChannelNames[] = {
    "ZRMXChannelListModel",
    "ZRMXChannelListViewModel",
    "ZRMXChannelListView",
    "MainModel",
    "PreferencesModel",
    "ZRMXMixerConfigurationService",
    "ZRMXWebsocketServer",
    "ZRMXWebsocketServerEventManager",
    "ZRMXTervaneMicHardwareSettingsReader",
    "ZRMXUpdateManager",
    "ZRMXDeleteSettingsService",
    "ZRMXInputMixerSelectionViewModel",
    "MainViewModel",
    "InputMixerView",
    "MainWindow",
    "ZRMXAudioDevicePopup",
    "main",
    "TervaneHelper",
    "ZRQTSWUpdateDialog",
    "ZRQTSWUpdateDownloader",
    "ZRQTCodesignHelper",
    "ZRQTCodesignHelperWinImp",
    "PortableLibrary",
    "CZonThread",
    "ZRAVManager",
};

// Registered before any default-priority static initialiser of the
// program; destroyed in reverse order at exit.
__attribute__((init_priority(120))) ZonLogUnitRegistration s_programChannels[] = {
    ZonLogUnitRegistration{kChannelNames[0]},  ZonLogUnitRegistration{kChannelNames[1]},
    ZonLogUnitRegistration{kChannelNames[2]},  ZonLogUnitRegistration{kChannelNames[3]},
    ZonLogUnitRegistration{kChannelNames[4]},  ZonLogUnitRegistration{kChannelNames[5]},
    ZonLogUnitRegistration{kChannelNames[6]},  ZonLogUnitRegistration{kChannelNames[7]},
    ZonLogUnitRegistration{kChannelNames[8]},  ZonLogUnitRegistration{kChannelNames[9]},
    ZonLogUnitRegistration{kChannelNames[10]}, ZonLogUnitRegistration{kChannelNames[11]},
    ZonLogUnitRegistration{kChannelNames[12]}, ZonLogUnitRegistration{kChannelNames[13]},
    ZonLogUnitRegistration{kChannelNames[14]}, ZonLogUnitRegistration{kChannelNames[15]},
    ZonLogUnitRegistration{kChannelNames[16]}, ZonLogUnitRegistration{kChannelNames[17]},
    ZonLogUnitRegistration{kChannelNames[18]}, ZonLogUnitRegistration{kChannelNames[19]},
    ZonLogUnitRegistration{kChannelNames[20]}, ZonLogUnitRegistration{kChannelNames[21]},
    ZonLogUnitRegistration{kChannelNames[22]}, ZonLogUnitRegistration{kChannelNames[23]},
    ZonLogUnitRegistration{kChannelNames[24]},
};

// Adding a name without its registration, or a registration without its name, stops the build here
// instead of leaving a channel unregistered.
static_assert(sizeof kChannelNames / sizeof kChannelNames[0] == sizeof s_programChannels / sizeof s_programChannels[0],
              "every channel name is registered");

} // namespace

// The name is handed to ZonLogUnitRegistration, which copies the channel record this unit reads
// through channel() and record().
ZRMXLogUnit::ZRMXLogUnit(const char* channelName) : mRegistration(channelName)
{
}

namespace ZRMXLogChannels
{

size_t count()
{
    return sizeof kChannelNames / sizeof kChannelNames[0];
}

const char* name(size_t index)
{
    // An index past the end gives nullptr rather than reading outside the list; with the 25 names
    // here, name(24) is the last one and name(25) is nullptr.
    return index < count() ? kChannelNames[index] : nullptr;
}

} // namespace ZRMXLogChannels
