#pragma once

// The control server: it reads each JSON-RPC request a controller sends,
// checks the envelope, reads or changes the mixer through the view models of
// the current data source, and answers with one response to every connected
// client. It also turns the change signals of the data source and its view
// models into notifications, except while it applies a change a controller
// asked for: that change is reported by the response alone. A request that
// cannot be served gets no answer (the protocol has no error objects); the
// reason, if any, goes to the debug log, without the request's text.
//
// GUI thread only, but for the texts handed to the transport. Every
// connection to the data source and its view models is direct, so a view
// model's change signal runs its notify slot inside the setter that emitted
// it; that is what lets the silence hold back a handler's own changes.
//
// A handler may wait in a modal question (selecting the microphone's own
// headphone output asks the user first); requests that arrive meanwhile are
// kept and served in order once it has answered.

#include "MonitorOutputType.h"
#include "ZRAVUTF8String.h"
#include "ZRMXOutputSelector.h"
#include "ZRMXWebsocketServer.h"

#include <QMetaObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class InputMixerViewModel;
class MicSettingsViewModel;
class OutputViewModel;
class ZRMXLocalMixOutputSelectionViewModel;
class ZRMXWebSocketDatasourceBase;

class ZRMXWebsocketServerEventManager : public ZRMXWebsocketServer
{
    Q_OBJECT
public:
    // Requests kept while a handler waits; more are dropped unanswered.
    static constexpr size_t kMaxWaitingRequests = 256;

    // The program's control server, made on the first call.
    static ZRMXWebsocketServerEventManager* instance();

    // Further instances serve tests (each on a port range of its own).
    ZRMXWebsocketServerEventManager();
    ~ZRMXWebsocketServerEventManager() override;

    // Makes the source the current data source: drops every connection to
    // the previous one and its view models, takes the view models and
    // connects their signals (once each, however often the same source is
    // set). Sends nothing. A null source changes nothing.
    void setDataSource(ZRMXWebSocketDatasourceBase* source) override;
    // Silences every notification for good, then stops the transport.
    void stop() override;
    void processTextMessage(const QString& message) override;
    // Reads and answers one request.
    void processRequest(const std::string& request);

    // Whether notifications are held back now.
    bool isSilenced() const { return stopped || silenceDepth > 0; }
    // Requests waiting behind a handler, and those dropped because too many
    // waited.
    size_t waitingRequestCount() const { return waitingRequests.size(); }
    size_t droppedRequestCount() const { return droppedRequests; }
    // The channels whose change signals are connected, those that went since
    // the last channel-list update included.
    size_t channelConnectionCount() const { return channelConnections.size(); }

signals:
    void setOutputType(MonitorOutputType type);

public slots:
    void notifyMicrophoneStateChanged();
    void notifyMicrophoneSettingsChanged();
    void notifyChannelsChanged(const ZRMXWebSocketDatasourceBase* source);
    void notifyOutputMixerChanged();
    void notifyInputMixerChanged(ZRAVUTF8String mixerId);
    void notifyLocalMonitorOutputChanged(ZRMX_Settings::ZRMXOutputSelector output);
    void notifyMonitoringOutputChanged(MonitorOutputType state);

private:
    // Holds the notifications back for as long as it lives; nests.
    class Silence
    {
    public:
        explicit Silence(ZRMXWebsocketServerEventManager& owner) : mOwner(owner) { ++mOwner.silenceDepth; }
        ~Silence() { --mOwner.silenceDepth; }
        Silence(const Silence&) = delete;
        Silence& operator=(const Silence&) = delete;

    private:
        ZRMXWebsocketServerEventManager& mOwner;
    };

    void serveRequest(const std::string& request);

    void getApplicationInfo(int32_t id);
    void sendMicrophoneState(int32_t id);
    void getAllChannelInfo(int32_t id);
    void getMonitoringState(int32_t id);
    void getMonitorMixOutputList(int32_t id);
    void getSwitchState(int32_t id);
    void getMicrophoneSettings(int32_t id);
    void setMicrophoneSettings(const std::string& request);
    void setOutputMixer(const std::string& request);
    void setInputMixer(const std::string& request);
    void setMonitorMixOutput(const std::string& request);
    void switchMonitoring(const std::string& request);

    void connectChannel(const std::shared_ptr<InputMixerViewModel>& channel);
    void send(const std::string& text);

    bool stopped = false;
    int silenceDepth = 0;
    std::shared_ptr<MicSettingsViewModel> micSettingsViewModel;
    std::vector<std::shared_ptr<InputMixerViewModel>> inputMixerViewModels;
    std::shared_ptr<OutputViewModel> localOutputViewModel;
    std::shared_ptr<OutputViewModel> streamOutputViewModel;
    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> localMixOutputSelectionViewModel;
    MonitorOutputType monitorSwitchState = MonitorOutputTypeNone;

    // Every connection to the data source and its view models, dropped when
    // another source is set; the channels' by channel, so that each is made
    // once.
    std::vector<QMetaObject::Connection> sourceConnections;
    std::unordered_map<const QObject*, QMetaObject::Connection> channelConnections;

    // Requests are served one at a time: those that arrive while one is
    // being served (its handler waits in a modal question) wait here.
    int requestDepth = 0;
    std::deque<std::string> waitingRequests;
    size_t droppedRequests = 0;
};
