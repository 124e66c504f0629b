/*
 * Turns the control protocol's JSON-RPC texts into actions on the mixer's view models, answers
 * them, and tells every client when those view models change. Texts arrive on the GUI thread
 * through processTextMessage. processRequest serves them one at a time, so a handler that waits in
 * a modal question never runs interleaved with another, and serveRequest picks the handler by the
 * method name. setDataSource copies the view models out of a data source and connects their change
 * signals directly to the notify slots. Each set handler holds a Silence while it writes, so the
 * notifications its own setters raise are suppressed (all but the channel list's) and its single
 * response carries the result; every text goes out through send to the base class's broadcast.
 */
#include "ZRMXWebsocketServerEventManager.h"

#include "CZonScopeTrace.h"
#include "InputMixerViewModel.h"
#include "MicSettingsViewModel.h"
#include "OutputViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXViewHelpers.h"
#include "ZRMXWebSocketDatasourceBase.h"
#include "ZRMXWebSocketServer_Notification_ChannelsChanged.h"
#include "ZRMXWebsocketServerMessages.h"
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
#include "ZRQTSafeConnect.h"

#include <algorithm>
#include <iterator>

ZRMX_LOG_CHANNEL("ZRMXWebsocketServerEventManager");

// Declares one trace object that lasts to the end of the enclosing scope, tagged with this file's
// log channel at info level; the fixed variable name allows one per scope.
#define EVENT_TRACE(name) CZonScopeTrace eventTrace_(name, ZRMX_LOG_UNIT.record(), ZON_LOG_INF)

namespace
{

// Serves both as the trace name of every request and as the tag of its log lines.
const char* const kProcessRequest = "ZRMXWebsocketServerEventManager::processRequest";

ZRMXManager* Engine()
{
    return ZRMXManager::GetZRMXManager();
}

// Clamps a requested level into 0 to 100 before it reaches a setter: 150 becomes 100, -5 becomes
// 0, and 42 stays 42.
int Percent(int32_t requested)
{
    return std::clamp<int32_t>(requested, 0, 100);
}

// Any type other than the stream mix is reported as "LocalMix".
const char* SwitchStateName(MonitorOutputType type)
{
    return type == MonitorOutputTypeStreamMix ? "StreamMix" : "LocalMix";
}

// "#" and six lower-case hexadecimal digits.
std::string ColorName(const QColor& color)
{
    return color.name(QColor::HexRgb).toLower().toStdString();
}

// A channel's values as the protocol carries them.
ZRMXWebsocketChannelInfo ChannelInfo(const InputMixerViewModel& channel)
{
    // The slider field is not filled here; only setInputMixer reads it, and it reads it from a
    // request.
    ZRMXWebsocketChannelInfo info;
    const ZRMX_Settings::ZRMXInputSelector selector = channel.inputSelector();
    info.mixerName = channel.name().toStdString();
    info.mixId = selector.GetInputID();
    info.inputType = selector.GetType();
    info.isLinked = channel.isLinked();
    info.deltaLinked = channel.linkedDelta();
    info.localVolumeIn = channel.localVolume();
    info.isLocalInMuted = channel.isLocalMuted();
    info.streamVolumeIn = channel.streamVolume();
    info.isStreamInMuted = channel.isStreamMuted();
    info.isAvailable = channel.isAvailable();
    info.bgColor = ColorName(channel.color());
    return info;
}

// A missing view model leaves its side of the record at the record's defaults, so a record built
// with one output still carries values for both sides.
void FillMonitoringState(ZRMXWebsocketServerMessages& record, const OutputViewModel* local,
                         const OutputViewModel* stream)
{
    if (local)
    {
        record.localVolumeOut = local->volume();
        record.isLocalOutMuted = local->isMuted();
    }
    if (stream)
    {
        record.streamVolumeOut = stream->volume();
        record.isStreamOutMuted = stream->isMuted();
    }
}

void FillMicrophoneSettings(ZRMXWebsocketServerMessages& record, const MicSettingsViewModel& microphone)
{
    record.microphoneGain = microphone.gain();
    record.microphoneOutputVolume = microphone.outputVolume();
    record.microphoneBalance = microphone.micPcRatio();
    record.isMicrophoneLowcutOn = microphone.isLowcutOn();
    record.isMicrophoneClipguardOn = microphone.isClipguardOn();
}

// Every output the engine knows, of every type.
std::vector<ZRMX_Settings::ZRMXOutputSelector> AllOutputs()
{
    return Engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string());
}

} // namespace

ZRMXWebsocketServerEventManager* ZRMXWebsocketServerEventManager::instance()
{
    // Made on the first call, once even if threads race to it; every later call returns the same
    // pointer.
    static ZRMXWebsocketServerEventManager* const server = new ZRMXWebsocketServerEventManager();
    return server;
}

ZRMXWebsocketServerEventManager::ZRMXWebsocketServerEventManager() = default;

ZRMXWebsocketServerEventManager::~ZRMXWebsocketServerEventManager()
{
    // The transport's thread ends before the members it may still serve go.
    ZRMXWebsocketServerEventManager::stop();
    // After stop, the view models' signals no longer reach the notify slots while the rest of the
    // object is torn down.
    for (const QMetaObject::Connection& connection : sourceConnections)
        QObject::disconnect(connection);
    for (const auto& entry : channelConnections)
        QObject::disconnect(entry.second);
}

void ZRMXWebsocketServerEventManager::setDataSource(ZRMXWebSocketDatasourceBase* source)
{
    // A null source is ignored: the view models and connections of the previous source stay in
    // place.
    if (!source)
        return;
    // The old connections go first; otherwise setting the same source again would leave two
    // connections per signal and send each change twice.
    for (const QMetaObject::Connection& connection : sourceConnections)
        QObject::disconnect(connection);
    sourceConnections.clear();
    for (const auto& entry : channelConnections)
        QObject::disconnect(entry.second);
    channelConnections.clear();

    // The members are shared pointers, so the view models stay alive while a handler uses them
    // even if the source lets them go.
    micSettingsViewModel = source->micSettingsViewModel();
    inputMixerViewModels = source->inputMixerViewModels();
    localOutputViewModel = source->localOutputViewModel();
    streamOutputViewModel = source->streamOutputViewModel();
    // Seeded from the source here; afterwards only notifyMonitoringOutputChanged changes it.
    monitorSwitchState = source->monitorOutputType();
    localMixOutputSelectionViewModel = source->localMixOutputSelectionViewModel();

    // Only valid connections are kept; a connect that failed leaves nothing to disconnect later.
    auto keep = [this](QMetaObject::Connection connection)
    {
        if (connection)
            sourceConnections.push_back(connection);
    };
    keep(ZRQTSafeConnect::connect(source, &ZRMXWebSocketDatasourceBase::isMicrophoneConnected, this,
                                  &ZRMXWebsocketServerEventManager::notifyMicrophoneStateChanged,
                                  Qt::DirectConnection));
    // Each view model's signal is connected only when the source provided that view model.
    if (micSettingsViewModel)
        keep(ZRQTSafeConnect::connect(micSettingsViewModel.get(), &MicSettingsViewModel::microphoneSettingsChanged,
                                      this, &ZRMXWebsocketServerEventManager::notifyMicrophoneSettingsChanged,
                                      Qt::DirectConnection));
    keep(ZRQTSafeConnect::connect(source, &ZRMXWebSocketDatasourceBase::outputTypeChanged, this,
                                  &ZRMXWebsocketServerEventManager::notifyMonitoringOutputChanged,
                                  Qt::DirectConnection));
    // Direct, so emitting setOutputType runs the source's setter before the emit returns;
    // switchMonitoring relies on this to read the new state right after it.
    keep(ZRQTSafeConnect::connect(this, &ZRMXWebsocketServerEventManager::setOutputType, source,
                                  &ZRMXWebSocketDatasourceBase::setOutputType, Qt::DirectConnection));
    // Both outputs feed the same slot, which reports both sides in one notification whichever of
    // them changed.
    if (localOutputViewModel)
        keep(ZRQTSafeConnect::connect(localOutputViewModel.get(), &OutputViewModel::outputMixerChanged, this,
                                      &ZRMXWebsocketServerEventManager::notifyOutputMixerChanged,
                                      Qt::DirectConnection));
    if (streamOutputViewModel)
        keep(ZRQTSafeConnect::connect(streamOutputViewModel.get(), &OutputViewModel::outputMixerChanged, this,
                                      &ZRMXWebsocketServerEventManager::notifyOutputMixerChanged,
                                      Qt::DirectConnection));
    // notifyChannelsChanged receives the source, rereads the channel list from it and connects the
    // channels it has not seen.
    keep(ZRQTSafeConnect::connect(source, &ZRMXWebSocketDatasourceBase::channelsUpdated, this,
                                  &ZRMXWebsocketServerEventManager::notifyChannelsChanged, Qt::DirectConnection));
    if (localMixOutputSelectionViewModel)
        keep(ZRQTSafeConnect::connect(
            localMixOutputSelectionViewModel.get(), &ZRMXLocalMixOutputSelectionViewModel::selectedOutputChanged, this,
            &ZRMXWebsocketServerEventManager::notifyLocalMonitorOutputChanged, Qt::DirectConnection));
    // Each channel gets its own connection, kept by its address in channelConnections so that
    // notifyChannelsChanged can prune the set and extend it.
    for (const std::shared_ptr<InputMixerViewModel>& channel : inputMixerViewModels)
        connectChannel(channel);
}

void ZRMXWebsocketServerEventManager::connectChannel(const std::shared_ptr<InputMixerViewModel>& channel)
{
    if (!channel)
        return;
    // A connection whose channel went is no longer valid, and another
    // channel may now stand at the same address.
    const auto known = channelConnections.find(channel.get());
    // A channel whose connection is still valid is skipped, so calling this for every channel
    // after each list change never connects one twice; an entry whose connection has lapsed is
    // overwritten below.
    if (known != channelConnections.end() && known->second)
        return;
    QMetaObject::Connection connection =
        ZRQTSafeConnect::connect(channel.get(), &InputMixerViewModel::inputMixerChanged, this,
                                 &ZRMXWebsocketServerEventManager::notifyInputMixerChanged, Qt::DirectConnection);
    if (connection)
        channelConnections[channel.get()] = connection;
}

void ZRMXWebsocketServerEventManager::stop()
{
    // Set first: from here on processRequest ignores every text, notifyChannelsChanged sends
    // nothing, and a loop over waiting requests that is under way stops after its current request.
    stopped = true;
    waitingRequests.clear();
    ZRMXWebsocketServer::stop();
}

void ZRMXWebsocketServerEventManager::processTextMessage(const QString& message)
{
    // The text reaches the handlers as a std::string holding the UTF-8 that QString::toStdString
    // produces.
    processRequest(message.toStdString());
}

void ZRMXWebsocketServerEventManager::processRequest(const std::string& request)
{
    if (stopped)
        return;
    // requestDepth above zero means a handler is still running. This happens when a selection asks
    // the user and the event loop delivers more texts meanwhile.
    if (requestDepth > 0)
    {
        // A handler waits in a modal question; this one follows it.
        if (waitingRequests.size() < kMaxWaitingRequests)
            waitingRequests.push_back(request);
        else
        {
            // With kMaxWaitingRequests already waiting, the text is lost without an answer; only
            // the counter and a warning record it.
            ++droppedRequests;
            ZRMX_WRN(kProcessRequest, "a request arrived while %zu wait; dropped", waitingRequests.size());
        }
        return;
    }
    // Example: while A waits in a question, B and C arrive and are queued. When A returns, B and
    // then C are served here in that order, and texts that arrive during B join the queue too,
    // because the depth is still one.
    ++requestDepth;
    serveRequest(request);
    // stopped is checked before each queued request, so a stop raised inside a handler leaves the
    // rest unserved.
    while (!waitingRequests.empty() && !stopped)
    {
        const std::string next = std::move(waitingRequests.front());
        waitingRequests.pop_front();
        serveRequest(next);
    }
    --requestDepth;
}

void ZRMXWebsocketServerEventManager::serveRequest(const std::string& request)
{
    EVENT_TRACE(kProcessRequest);
    // Until the mixer configuration has loaded, every request is dropped without an answer.
    if (!ZRMXMixerConfigurationService::instance()->isLoadedCorrectly())
        return;
    ZRMXWebsocketServerMessages envelope;
    const ZRAVResult read = envelope.FromJSON(request);
    if (!read.Succeeded())
    {
        // The parser's message quotes the text; only the code is logged.
        ZRMX_DBG(kProcessRequest, "unreadable request: %s", read.GetResultCodeString().c_str());
        return;
    }
    // Only the exact string "2.0" is accepted; any other version gets no answer.
    if (envelope.jsonrpc != "2.0")
    {
        ZRMX_DBG(kProcessRequest, "ZRMXWebsocketServerEventManager: Invalid JSONrpc Version.");
        return;
    }
    const std::string& method = envelope.method;
    const int32_t id = envelope.id;
    // The queries up to getSwitchState are answered whether or not a microphone is connected.
    if (method == "getApplicationInfo")
        return getApplicationInfo(id);
    if (method == "getMicrophoneState")
        return sendMicrophoneState(id);
    if (method == "getAllChannelInfo")
        return getAllChannelInfo(id);
    if (method == "getMonitoringState")
        return getMonitoringState(id);
    if (method == "getMonitorMixOutputList")
        return getMonitorMixOutputList(id);
    if (method == "getSwitchState")
        return getSwitchState(id);
    // Without a connected microphone the remaining methods, reading the microphone settings
    // included, are dropped silently.
    if (!Engine()->IsMicrophoneConnected())
        return;
    if (method == "getMicrophoneSettings")
        return getMicrophoneSettings(id);
    // The set handlers get the whole text and parse it again into their own request type; the get
    // handlers receive only the envelope's id.
    if (method == "setMicrophoneSettings")
        return setMicrophoneSettings(request);
    if (method == "setOutputMixer")
        return setOutputMixer(request);
    if (method == "setInputMixer")
        return setInputMixer(request);
    if (method == "setMonitorMixOutput")
        return setMonitorMixOutput(request);
    if (method == "switchMonitoring")
        return switchMonitoring(request);
    // An unknown method gets no error response, only this debug line.
    ZRMX_DBG(kProcessRequest, "Requested method %s is not implemented.", method.c_str());
}

void ZRMXWebsocketServerEventManager::send(const std::string& text)
{
    // Every response, not only a notification, reaches every connected client, because the base
    // class broadcasts each text.
    sendJSONrpc(QString::fromStdString(text));
}

void ZRMXWebsocketServerEventManager::getApplicationInfo(int32_t id)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::getApplicationInfo");
    ZRMXWebsocketServerResponsegetApplicationInfos response;
    response.id = id;
    response.appId = "zrmx";
    response.appName = "Tervane Mixora";
    response.version = ZRMXCoreCodeHelper::instance()->getFormattedSoftwareVersion().toStdString();
    // Build and interface revision are fixed at 1; the version string is read from the core helper
    // at each call.
    response.build = 1;
    response.interfaceRevision = 1;
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::sendMicrophoneState(int32_t id)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::sendMicrophoneState");
    ZRMXWebsocketServer_Response_getMicrophoneState response;
    response.id = id;
    response.isMicrophoneConnected = Engine()->IsMicrophoneConnected();
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::getAllChannelInfo(int32_t id)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::getAllChannelInfo");
    ZRMXWebsocketServerResponseAllChannelInfos response;
    response.id = id;
    // Null entries are skipped, so the response can list fewer channels than the list holds.
    for (const std::shared_ptr<InputMixerViewModel>& channel : inputMixerViewModels)
        if (channel)
            response.channels.push_back(ChannelInfo(*channel));
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::getMonitoringState(int32_t id)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::getMonitoringState");
    // With neither output model there is no answer at all; with one, the other side carries the
    // record's defaults.
    if (!localOutputViewModel && !streamOutputViewModel)
        return;
    ZRMXWebsocketServer_Response_getMonitoringState response;
    response.id = id;
    FillMonitoringState(response, localOutputViewModel.get(), streamOutputViewModel.get());
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::getMonitorMixOutputList(int32_t id)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::getMonitorMixOutputList");
    if (!localMixOutputSelectionViewModel)
        return;
    std::vector<ZRMX_Settings::ZRMXOutputSelector> outputs = AllOutputs();
    // Only outputs the view helpers call selectable are listed, and the stable sort keeps the
    // engine's order among outputs that compare equal.
    outputs.erase(std::remove_if(outputs.begin(), outputs.end(),
                                 [](const ZRMX_Settings::ZRMXOutputSelector& output)
                                 { return !ZRMXViewHelpers::isSelectableOutput(output); }),
                  outputs.end());
    std::stable_sort(outputs.begin(), outputs.end(), ZRMXViewHelpers::outputOrderLess);
    ZRMXWebsocketServer_Response_getMonitorMixOutputList response;
    response.id = id;
    // The current output is reported by name even when it is not among the selectable outputs
    // listed.
    response.monitorMix = localMixOutputSelectionViewModel->currentOutput().GetName();
    for (const ZRMX_Settings::ZRMXOutputSelector& output : outputs)
        response.monitorMixList.push_back(output.GetName());
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::getSwitchState(int32_t id)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::getSwitchState");
    ZRMXWebsocketServer_Response_getSwitchState response;
    response.id = id;
    // Read from the cached state that notifyMonitoringOutputChanged keeps, not from the data
    // source.
    response.switchState = SwitchStateName(monitorSwitchState);
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::getMicrophoneSettings(int32_t id)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::getMicrophoneSettings");
    if (!micSettingsViewModel)
        return;
    ZRMXWebsocketServer_Response_getMicrophoneSettings response;
    response.id = id;
    FillMicrophoneSettings(response, *micSettingsViewModel);
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::setMicrophoneSettings(const std::string& request)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::setMicrophoneSettings");
    // Held for the whole handler: a data source set meanwhile cannot take it.
    const std::shared_ptr<MicSettingsViewModel> microphone = micSettingsViewModel;
    // Without the microphone view model the request gets no answer.
    if (!microphone)
        return;
    ZRMXWebsocketServer_Request_SetMicrophoneSettings values;
    values.FromJSON(request);
    ZRMXWebsocketServer_Response_getMicrophoneSettings response;
    {
        // The response below is built after the setters, so it carries the values the view model
        // actually kept.
        const Silence silence(*this);
        // The comparisons take the requested values before clamping.
        if (values.microphoneGain != microphone->gain())
            microphone->setGain(Percent(values.microphoneGain));
        if (values.microphoneOutputVolume != microphone->outputVolume())
            microphone->setOutputVolume(Percent(values.microphoneOutputVolume));
        if (values.microphoneBalance != microphone->micPcRatio())
            microphone->setMicPcRatio(Percent(values.microphoneBalance), true);
        // The two switches are written on every request, whatever their current state.
        microphone->setLowcutOn(values.isMicrophoneLowcutOn);
        microphone->setClipguardOn(values.isMicrophoneClipguardOn);
        // The id comes from the parsed request, the same field the envelope read.
        response.id = values.id;
        FillMicrophoneSettings(response, *microphone);
        send(response.ToJSON());
    }
}

void ZRMXWebsocketServerEventManager::setOutputMixer(const std::string& request)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::setOutputMixer");
    // Local copies, for the same reason as in setMicrophoneSettings.
    const std::shared_ptr<OutputViewModel> local = localOutputViewModel;
    const std::shared_ptr<OutputViewModel> stream = streamOutputViewModel;
    ZRMXWebsocketServer_Request_SetOutputMixer values;
    values.FromJSON(request);
    const Silence silence(*this);
    ZRMXWebsocketServer_Response_SetOutputMixer response;
    response.id = values.id;
    // Each present output is set; a missing one is skipped.
    if (local)
    {
        local->setVolume(Percent(values.localVolumeOut));
        local->setMuted(values.isLocalOutMuted);
    }
    if (stream)
    {
        stream->setVolume(Percent(values.streamVolumeOut));
        stream->setMuted(values.isStreamOutMuted);
    }
    FillMonitoringState(response, local.get(), stream.get());
    // The values are applied even when one output is missing, but the response goes out only when
    // both exist.
    if (local && stream)
        send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::setInputMixer(const std::string& request)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::setInputMixer");
    ZRMXWebsocketServer_Request_SetInputMixer values;
    values.FromJSON(request);
    // wanted.mixId selects the channel; the other fields are the values to set.
    const ZRMXWebsocketChannelInfo& wanted = values.channel;
    // A copy: a channel-list change that a setter raises replaces the member.
    const std::vector<std::shared_ptr<InputMixerViewModel>> channels = inputMixerViewModels;
    // Every channel whose input id matches is set and answered. Two channels with one id give two
    // responses, and no match gives none.
    for (const std::shared_ptr<InputMixerViewModel>& channel : channels)
    {
        if (!channel || channel->inputSelector().GetInputID() != wanted.mixId)
            continue;
        // Silenced for each channel in turn: this channel's setters notify nobody, and the
        // response below reports the channel instead.
        const Silence silence(*this);
        const bool available = channel->inputSelector().GetIsAvailable();
        // An unavailable channel keeps its values, yet it is still answered with its current
        // state.
        if (available)
        {
            // When the channel is linked, only the fader named by slider is set. Any other value
            // of slider sets no volume, though the mutes and the link state still are.
            if (channel->isLinked())
            {
                // The view model's link rule moves the partner fader.
                if (wanted.slider == "local")
                    channel->setLocalVolume(Percent(wanted.localVolumeIn));
                else if (wanted.slider == "stream")
                    channel->setStreamVolume(Percent(wanted.streamVolumeIn));
            }
            else
            {
                // Unlinked: both faders take their requested values independently.
                channel->setLocalVolume(Percent(wanted.localVolumeIn));
                channel->setStreamVolume(Percent(wanted.streamVolumeIn));
            }
            channel->setLocalMuted(wanted.isLocalInMuted);
            channel->setStreamMuted(wanted.isStreamInMuted);
            // Last, so that linking takes the difference of the new
            // positions.
            channel->setLinked(wanted.isLinked);
        }
        ZRMXWebsocketServer_Response_SetInputMixer response;
        response.id = values.id;
        response.channel = ChannelInfo(*channel);
        // The requested id is written over the one ChannelInfo read, and availability is read
        // again after the setters.
        response.channel.mixId = wanted.mixId;
        response.channel.isAvailable = channel->inputSelector().GetIsAvailable();
        send(response.ToJSON());
    }
}

void ZRMXWebsocketServerEventManager::setMonitorMixOutput(const std::string& request)
{
    EVENT_TRACE("ZRMXWebsocketServerEventManager::setMonitorMixOutput");
    const std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> selection = localMixOutputSelectionViewModel;
    if (!selection)
        return;
    ZRMXWebsocketServer_Request_setMonitorMixOutput values;
    values.FromJSON(request);
    const Silence silence(*this);
    // Every output of every type may be named; when names repeat, the last
    // one counts, and it is selected once: a selection may ask the user.
    const std::vector<ZRMX_Settings::ZRMXOutputSelector> outputs = AllOutputs();
    const auto match = std::find_if(outputs.rbegin(), outputs.rend(),
                                    [&](const ZRMX_Settings::ZRMXOutputSelector& output)
                                    { return output.GetName() == values.monitorMix; });
    // A name that matches no output selects nothing; the response then names the output still
    // selected.
    if (match != outputs.rend())
        selection->selectOutput(*match);
    ZRMXWebsocketServer_Response_setMonitorMixOutput response;
    response.id = values.id;
    // Read after the selection: if the user declined it, the unchanged output is reported, not the
    // one requested.
    response.monitorMix = selection->currentOutput().GetName();
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::switchMonitoring(const std::string& request)
{
    ZRMXWebsocketServerRequestSwitchMonitorOutput values;
    values.FromJSON(request);
    const Silence silence(*this);
    // Any value other than exactly "StreamMix" asks for the local mix.
    const MonitorOutputType type =
        values.switchState == "StreamMix" ? MonitorOutputTypeStreamMix : MonitorOutputTypeLocalMix;
    // The data source switches and reports the new mix through
    // outputTypeChanged, which updates monitorSwitchState.
    emit setOutputType(type);
    ZRMXWebsocketServer_Response_SwitchMonitorOutput response;
    response.id = values.id;
    // Under the Silence, notifyMonitoringOutputChanged sends nothing, but it stores the new state
    // before it checks isSilenced, so this reads the switched value. If the source reports no
    // change, the old state is answered.
    response.switchState = SwitchStateName(monitorSwitchState);
    send(response.ToJSON());
}

void ZRMXWebsocketServerEventManager::notifyMicrophoneStateChanged()
{
    // Otherwise the connection state is read from the engine at the time of the call.
    if (isSilenced())
        return;
    ZRMXWebsocketServer_Notification_MicrophoneStateChanged notification;
    notification.method = "microphoneStateChanged";
    notification.isMicrophoneConnected = Engine()->IsMicrophoneConnected();
    send(notification.ToJSON());
}

void ZRMXWebsocketServerEventManager::notifyMicrophoneSettingsChanged()
{
    // Nothing goes out without the microphone view model.
    if (isSilenced() || !micSettingsViewModel)
        return;
    ZRMXWebsocketServer_Notification_MicrophoneSettingsChanged notification;
    notification.method = "microphoneSettingsChanged";
    FillMicrophoneSettings(notification, *micSettingsViewModel);
    send(notification.ToJSON());
}

void ZRMXWebsocketServerEventManager::notifyChannelsChanged(const ZRMXWebSocketDatasourceBase* source)
{
    // Sent also while silenced: a set request never changes the channel
    // list itself.
    if (!source || stopped)
        return;
    // Replaced before the notification is built, so requests from now on work on the new channels.
    inputMixerViewModels = source->inputMixerViewModels();
    // A channel that went took its connection with it; its entry goes too,
    // so that the channels of earlier lists (the window makes its channels
    // anew at every rebuild) are not kept for the life of the server.
    for (auto entry = channelConnections.begin(); entry != channelConnections.end();)
        entry = entry->second ? std::next(entry) : channelConnections.erase(entry);
    ZRMXWebSocketServer_Notification_ChannelsChanged notification;
    notification.method = "channelsChanged";
    for (const std::shared_ptr<InputMixerViewModel>& channel : inputMixerViewModels)
    {
        if (!channel)
            continue;
        connectChannel(channel);
        notification.channels.push_back(ChannelInfo(*channel));
    }
    // The whole list is sent, even when it holds no channel.
    send(notification.ToJSON());
}

void ZRMXWebsocketServerEventManager::notifyOutputMixerChanged()
{
    // Whichever output changed, both sides are reported; with only one model present the other
    // side carries the record's defaults.
    if (isSilenced() || (!localOutputViewModel && !streamOutputViewModel))
        return;
    ZRMXWebsocketServer_Notification_OutputMixerChanged notification;
    notification.method = "outputMixerChanged";
    FillMonitoringState(notification, localOutputViewModel.get(), streamOutputViewModel.get());
    send(notification.ToJSON());
}

void ZRMXWebsocketServerEventManager::notifyInputMixerChanged(ZRAVUTF8String mixerId)
{
    if (isSilenced())
        return;
    // A copy of the list, for the same reason as in setInputMixer.
    const std::vector<std::shared_ptr<InputMixerViewModel>> channels = inputMixerViewModels;
    for (const std::shared_ptr<InputMixerViewModel>& channel : channels)
    {
        // Every channel with the signal's input id is reported in its own notification, carrying
        // that id.
        if (!channel || channel->inputSelector().GetInputID() != mixerId)
            continue;
        ZRMXWebsocketServer_Notification_InputMixerChanged notification;
        notification.method = "inputMixerChanged";
        notification.channel = ChannelInfo(*channel);
        notification.channel.mixId = mixerId;
        send(notification.ToJSON());
    }
}

void ZRMXWebsocketServerEventManager::notifyLocalMonitorOutputChanged(ZRMX_Settings::ZRMXOutputSelector output)
{
    if (isSilenced())
        return;
    // Without a selection view model, the output named by the signal is reported.
    ZRMXWebsocketServer_Notification_LocalMonitorOutputChanged notification;
    notification.method = "localMonitorOutputChanged";
    // The output that stands selected: a selection can report the output
    // asked for before the user declined it.
    notification.monitorMix = localMixOutputSelectionViewModel
                                  ? localMixOutputSelectionViewModel->currentOutput().GetName()
                                  : output.GetName();
    send(notification.ToJSON());
}

void ZRMXWebsocketServerEventManager::notifyMonitoringOutputChanged(MonitorOutputType state)
{
    // Stored before the silence check, so switchMonitoring, which holds a Silence, still reads the
    // new state for its response.
    monitorSwitchState = state;
    if (isSilenced())
        return;
    ZRMXWebsocketServer_Notification_SwitchMonitoringOutputChanged notification;
    notification.method = "monitorSwitchOutputChanged";
    notification.switchState = SwitchStateName(state);
    send(notification.ToJSON());
}
