/*
 * Builds message records of the control protocol by class name, fills their members from a JSON
 * object, and turns them back into JSON. Factories is the one table of name and constructor pairs;
 * MessageClassNames and MakeMessage both read it, so the order of names is the table's order.
 * FillMessage walks the keys of the JSON object and hands each one to Assign, which checks the
 * JSON type before it converts. The keys "channel" and "channels" go through FillChannel instead,
 * and "channels" is accepted only for the classes ChannelsOf recognises. SnapshotMessage goes the
 * other way: it writes every member, plus "channels" when the record has a channel list.
 */
#include "WebsocketMessageFactory.h"

#include <functional>
#include <map>

#include "ZRMXWebSocketServer_Notification_ChannelsChanged.h"
#include "ZRMXWebsocketServerRequestSwitchMonitorOutput.h"
#include "ZRMXWebsocketServerResponseAllChannelInfos.h"
#include "ZRMXWebsocketServerResponsegetApplicationInfos.h"
#include "ZRMXWebsocketServer_Notification_InputMixerChanged.h"
#include "ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged.h"
#include "ZRMXWebsocketServer_Notification_MicrophoneSettingsChanged.h"
#include "ZRMXWebsocketServer_Notification_MicrophoneStateChanged.h"
#include "ZRMXWebsocketServer_Notification_OutputMixerChanged.h"
#include "ZRMXWebsocketServer_Notification_SwitchMonitoringOutputChanged.h"
#include "ZRMXWebsocketServer_Request_SetInputMixer.h"
#include "ZRMXWebsocketServer_Request_SetMicrophoneSettings.h"
#include "ZRMXWebsocketServer_Request_SetOutputMixer.h"
#include "ZRMXWebsocketServer_Request_setMonitorMixOutput.h"
#include "ZRMXWebsocketServer_Response_SetInputMixer.h"
#include "ZRMXWebsocketServer_Response_SetOutputMixer.h"
#include "ZRMXWebsocketServer_Response_SwitchMonitorOutput.h"
#include "ZRMXWebsocketServer_Response_getMicrophoneSettings.h"
#include "ZRMXWebsocketServer_Response_getMicrophoneState.h"
#include "ZRMXWebsocketServer_Response_getMonitorMixOutputList.h"
#include "ZRMXWebsocketServer_Response_getMonitoringState.h"
#include "ZRMXWebsocketServer_Response_getSwitchState.h"
#include "ZRMXWebsocketServer_Response_setMonitorMixOutput.h"

namespace WebsocketTestSupport
{
namespace
{
using Factory = std::function<std::unique_ptr<ZRMXWebsocketServerMessages>()>;

// Pairs a name with a constructor that makes a default T and returns it as the base type. The name
// is taken as given, and nothing ties it to T.
template <typename T>
std::pair<std::string, Factory> Entry(const char* name)
{
    // The lambda captures nothing and calls new on each call, so two MakeMessage calls for the
    // same name always give separate records.
    return {name, [] { return std::unique_ptr<ZRMXWebsocketServerMessages>(new T()); }};
}

const std::vector<std::pair<std::string, Factory>>& Factories()
{
    // This function-local static is built on the first call and shared after that. The first entry
    // is the base record itself, and the order here is the order MessageClassNames returns.
    static const std::vector<std::pair<std::string, Factory>> factories = {
        Entry<ZRMXWebsocketServerMessages>("ZRMXWebsocketServerMessages"),
        Entry<ZRMXWebsocketServer_Request_SetInputMixer>("ZRMXWebsocketServer_Request_SetInputMixer"),
        Entry<ZRMXWebsocketServer_Request_SetMicrophoneSettings>("ZRMXWebsocketServer_Request_SetMicrophoneSettings"),
        Entry<ZRMXWebsocketServer_Request_SetOutputMixer>("ZRMXWebsocketServer_Request_SetOutputMixer"),
        Entry<ZRMXWebsocketServer_Request_setMonitorMixOutput>("ZRMXWebsocketServer_Request_setMonitorMixOutput"),
        Entry<ZRMXWebsocketServerRequestSwitchMonitorOutput>("ZRMXWebsocketServerRequestSwitchMonitorOutput"),
        Entry<ZRMXWebsocketServerResponsegetApplicationInfos>("ZRMXWebsocketServerResponsegetApplicationInfos"),
        Entry<ZRMXWebsocketServer_Response_getMicrophoneState>("ZRMXWebsocketServer_Response_getMicrophoneState"),
        Entry<ZRMXWebsocketServerResponseAllChannelInfos>("ZRMXWebsocketServerResponseAllChannelInfos"),
        Entry<ZRMXWebsocketServer_Response_getMonitoringState>("ZRMXWebsocketServer_Response_getMonitoringState"),
        Entry<ZRMXWebsocketServer_Response_SetOutputMixer>("ZRMXWebsocketServer_Response_SetOutputMixer"),
        Entry<ZRMXWebsocketServer_Response_getMonitorMixOutputList>(
            "ZRMXWebsocketServer_Response_getMonitorMixOutputList"),
        Entry<ZRMXWebsocketServer_Response_setMonitorMixOutput>("ZRMXWebsocketServer_Response_setMonitorMixOutput"),
        Entry<ZRMXWebsocketServer_Response_getSwitchState>("ZRMXWebsocketServer_Response_getSwitchState"),
        Entry<ZRMXWebsocketServer_Response_SwitchMonitorOutput>("ZRMXWebsocketServer_Response_SwitchMonitorOutput"),
        Entry<ZRMXWebsocketServer_Response_getMicrophoneSettings>(
            "ZRMXWebsocketServer_Response_getMicrophoneSettings"),
        Entry<ZRMXWebsocketServer_Response_SetInputMixer>("ZRMXWebsocketServer_Response_SetInputMixer"),
        Entry<ZRMXWebSocketServer_Notification_ChannelsChanged>("ZRMXWebSocketServer_Notification_ChannelsChanged"),
        Entry<ZRMXWebsocketServer_Notification_InputMixerChanged>(
            "ZRMXWebsocketServer_Notification_InputMixerChanged"),
        Entry<ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged>(
            "ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged"),
        Entry<ZRMXWebsocketServer_Notification_MicrophoneSettingsChanged>(
            "ZRMXWebsocketServer_Notification_MicrophoneSettingsChanged"),
        Entry<ZRMXWebsocketServer_Notification_MicrophoneStateChanged>(
            "ZRMXWebsocketServer_Notification_MicrophoneStateChanged"),
        Entry<ZRMXWebsocketServer_Notification_SwitchMonitoringOutputChanged>(
            "ZRMXWebsocketServer_Notification_SwitchMonitoringOutputChanged"),
        Entry<ZRMXWebsocketServer_Notification_OutputMixerChanged>(
            "ZRMXWebsocketServer_Notification_OutputMixerChanged"),
    };
    // Callers keep a reference to the static table, which lives until the process exits.
    return factories;
}

// Assigns `value` to `target` when it has the JSON type of the target.
template <typename T>
bool Assign(T& target, const nlohmann::json& value)
{
    // The bool case must be tested before the integral one, because bool is an integral type.
    // Without it, a bool member would demand an integer and refuse true and false.
    if constexpr (std::is_same_v<T, bool>)
    {
        if (!value.is_boolean())
            return false;
    }
    else if constexpr (std::is_integral_v<T>)
    {
        // Floats such as 1.5 are refused, and so are booleans. The integer's range is not checked
        // against T here; get<T> converts whatever integer is stored.
        if (!value.is_number_integer())
            return false;
    }
    else if constexpr (std::is_same_v<T, std::string>)
    {
        if (!value.is_string())
            return false;
    }
    else
    {
        // Every other member type is treated as a list, so only a JSON array passes this check.
        // The types of the elements are not checked here, and an element of the wrong type makes
        // get<T> throw rather than return false.
        if (!value.is_array())
            return false;
    }
    // The target is written only after the type check passes, so a refused value leaves the member
    // as it was.
    target = value.get<T>();
    return true;
}

// Returns an empty text on success, or an error naming the first bad key. Keys that are absent
// keep their constructed values. Keys set before the bad one stay set, so a failed call can leave
// the channel partly filled. The keys are visited in the order the JSON object keeps them.
std::string FillChannel(ZRMXWebsocketChannelInfo& channel, const nlohmann::json& members)
{
    if (!members.is_object())
        return "a channel is not an object";
    for (const auto& [key, value] : members.items())
    {
        bool ok = false;
        if (key == "mixerName")
            ok = Assign(channel.mixerName, value);
        else if (key == "mixId")
            ok = Assign(channel.mixId, value);
        else if (key == "slider")
            ok = Assign(channel.slider, value);
        else if (key == "iconData")
            ok = Assign(channel.iconData, value);
        else if (key == "bgColor")
            ok = Assign(channel.bgColor, value);
        else if (key == "inputType")
            ok = Assign(channel.inputType, value);
        else if (key == "deltaLinked")
            ok = Assign(channel.deltaLinked, value);
        else if (key == "localVolumeIn")
            ok = Assign(channel.localVolumeIn, value);
        else if (key == "streamVolumeIn")
            ok = Assign(channel.streamVolumeIn, value);
        else if (key == "isLinked")
            ok = Assign(channel.isLinked, value);
        else if (key == "isLocalInMuted")
            ok = Assign(channel.isLocalInMuted, value);
        else if (key == "isStreamInMuted")
            ok = Assign(channel.isStreamInMuted, value);
        else if (key == "isAvailable")
            ok = Assign(channel.isAvailable, value);
        // An unknown key leaves ok false just as a type mismatch does, so both cases give the same
        // message.
        if (!ok)
            return "unknown or mistyped channel member \"" + key + "\"";
    }
    return std::string();
}

// Writes all of the channel's members, whether or not they were filled, under the same names
// FillChannel accepts.
nlohmann::json ChannelSnapshot(const ZRMXWebsocketChannelInfo& channel)
{
    return nlohmann::json{{"mixerName", channel.mixerName},
                          {"mixId", channel.mixId},
                          {"slider", channel.slider},
                          {"iconData", channel.iconData},
                          {"bgColor", channel.bgColor},
                          {"inputType", channel.inputType},
                          {"deltaLinked", channel.deltaLinked},
                          {"localVolumeIn", channel.localVolumeIn},
                          {"streamVolumeIn", channel.streamVolumeIn},
                          {"isLinked", channel.isLinked},
                          {"isLocalInMuted", channel.isLocalInMuted},
                          {"isStreamInMuted", channel.isStreamInMuted},
                          {"isAvailable", channel.isAvailable}};
}
} // namespace

// Built once from Factories on the first call, so the names match MakeMessage's lookups exactly.
const std::vector<std::string>& MessageClassNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& entry : Factories())
            list.push_back(entry.first);
        return list;
    }();
    return names;
}

// A linear search through the table that stops at the first match. A name that is not in the table
// gives null, not an exception.
std::unique_ptr<ZRMXWebsocketServerMessages> MakeMessage(const std::string& className)
{
    for (const auto& entry : Factories())
        if (entry.first == className)
            return entry.second();
    return nullptr;
}

// Only the all-channel-infos response and the channels-changed notification carry a list. The
// pointer refers to the member inside message and is valid only while message lives.
std::vector<ZRMXWebsocketChannelInfo>* ChannelsOf(ZRMXWebsocketServerMessages& message)
{
    if (auto* all = dynamic_cast<ZRMXWebsocketServerResponseAllChannelInfos*>(&message))
        return &all->channels;
    if (auto* changed = dynamic_cast<ZRMXWebSocketServer_Notification_ChannelsChanged*>(&message))
        return &changed->channels;
    return nullptr;
}

// Casts away const only to reuse the lookup above; the caller gets the result back as a pointer to
// const, so it can only read through it.
const std::vector<ZRMXWebsocketChannelInfo>* ChannelsOf(const ZRMXWebsocketServerMessages& message)
{
    return ChannelsOf(const_cast<ZRMXWebsocketServerMessages&>(message));
}

// Works like FillChannel, but on the record's own members: it returns the first error, keeps the
// members set before that error, and leaves absent keys untouched.
std::string FillMessage(ZRMXWebsocketServerMessages& message, const nlohmann::json& members)
{
    if (!members.is_object())
        return "the record is not an object";
    ZRMXWebsocketServerMessages& m = message;
    for (const auto& [key, value] : members.items())
    {
        bool ok = false;
        if (key == "jsonrpc")
            ok = Assign(m.jsonrpc, value);
        else if (key == "method")
            ok = Assign(m.method, value);
        else if (key == "monitorMix")
            ok = Assign(m.monitorMix, value);
        else if (key == "monitorMixList")
            ok = Assign(m.monitorMixList, value);
        else if (key == "switchState")
            ok = Assign(m.switchState, value);
        else if (key == "id")
            ok = Assign(m.id, value);
        else if (key == "localVolumeOut")
            ok = Assign(m.localVolumeOut, value);
        else if (key == "streamVolumeOut")
            ok = Assign(m.streamVolumeOut, value);
        else if (key == "isLocalOutMuted")
            ok = Assign(m.isLocalOutMuted, value);
        else if (key == "isStreamOutMuted")
            ok = Assign(m.isStreamOutMuted, value);
        else if (key == "isMicrophoneConnected")
            ok = Assign(m.isMicrophoneConnected, value);
        else if (key == "appId")
            ok = Assign(m.appId, value);
        else if (key == "appName")
            ok = Assign(m.appName, value);
        else if (key == "version")
            ok = Assign(m.version, value);
        else if (key == "build")
            ok = Assign(m.build, value);
        else if (key == "interfaceRevision")
            ok = Assign(m.interfaceRevision, value);
        else if (key == "microphoneGain")
            ok = Assign(m.microphoneGain, value);
        else if (key == "microphoneOutputVolume")
            ok = Assign(m.microphoneOutputVolume, value);
        else if (key == "microphoneBalance")
            ok = Assign(m.microphoneBalance, value);
        else if (key == "isMicrophoneLowcutOn")
            ok = Assign(m.isMicrophoneLowcutOn, value);
        else if (key == "isMicrophoneClipguardOn")
            ok = Assign(m.isMicrophoneClipguardOn, value);
        else if (key == "dumpIndent")
            ok = Assign(m.dumpIndent, value);
        else if (key == "channel")
        {
            // Every record has the single "channel" member. An error from inside it is returned as
            // it is, without naming "channel".
            const std::string error = FillChannel(m.channel, value);
            if (!error.empty())
                return error;
            ok = true;
        }
        else if (key == "channels")
        {
            // For a class without a list, or for a value that is not an array, this returns the
            // same message, and the list is not changed.
            std::vector<ZRMXWebsocketChannelInfo>* channels = ChannelsOf(m);
            if (channels == nullptr || !value.is_array())
                return "\"channels\" given for a class without a channel list";
            // The list is cleared first, so it ends up holding exactly the given items and nothing
            // is appended. For example, [{}, {}] gives two channels with default values. On an
            // error, the items filled so far stay in the list, and the last one may be only partly
            // filled.
            channels->clear();
            for (const nlohmann::json& item : value)
            {
                channels->emplace_back();
                const std::string error = FillChannel(channels->back(), item);
                if (!error.empty())
                    return error;
            }
            ok = true;
        }
        // A key that none of the branches matches ends the fill here, so a misspelt member is
        // reported rather than ignored.
        if (!ok)
            return "unknown or mistyped member \"" + key + "\"";
    }
    return std::string();
}

// Every member of the base record is written, so two snapshots compare the whole record and not
// only the members that were filled.
nlohmann::json SnapshotMessage(const ZRMXWebsocketServerMessages& m)
{
    nlohmann::json snapshot = {{"jsonrpc", m.jsonrpc},
                               {"method", m.method},
                               {"monitorMix", m.monitorMix},
                               {"monitorMixList", m.monitorMixList},
                               {"switchState", m.switchState},
                               {"id", m.id},
                               {"localVolumeOut", m.localVolumeOut},
                               {"streamVolumeOut", m.streamVolumeOut},
                               {"isLocalOutMuted", m.isLocalOutMuted},
                               {"isStreamOutMuted", m.isStreamOutMuted},
                               {"isMicrophoneConnected", m.isMicrophoneConnected},
                               {"appId", m.appId},
                               {"appName", m.appName},
                               {"version", m.version},
                               {"build", m.build},
                               {"interfaceRevision", m.interfaceRevision},
                               {"microphoneGain", m.microphoneGain},
                               {"microphoneOutputVolume", m.microphoneOutputVolume},
                               {"microphoneBalance", m.microphoneBalance},
                               {"isMicrophoneLowcutOn", m.isMicrophoneLowcutOn},
                               {"isMicrophoneClipguardOn", m.isMicrophoneClipguardOn},
                               {"channel", ChannelSnapshot(m.channel)},
                               {"dumpIndent", m.dumpIndent}};
    // "channels" appears only for the classes that have a list, and an empty list still shows as
    // []. Its presence therefore tells which kind of class was snapshotted.
    if (const std::vector<ZRMXWebsocketChannelInfo>* channels = ChannelsOf(m))
    {
        nlohmann::json list = nlohmann::json::array();
        for (const ZRMXWebsocketChannelInfo& channel : *channels)
            list.push_back(ChannelSnapshot(channel));
        snapshot["channels"] = list;
    }
    return snapshot;
}
} // namespace WebsocketTestSupport
