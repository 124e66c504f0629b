// The control server's notifications over a real loopback connection, from
// the program's view models over real models on the engine: the data
// source's announcement of its whole state, one notification per
// change however often the source was set, the switch to another source,
// and a handler that waits in a modal question while more requests come.

#include "support/DispatcherFixture.h"

#include <QColor>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace dispatchertest;

namespace
{

using Texts = std::vector<std::string>;

class WebsocketDispatcherNotifications : public DispatcherFixture
{
protected:
    void SetUp() override
    {
        DispatcherFixture::SetUp();
        if (HasFatalFailure())
            return;
        channel = source->addChannel("Mixora Voice Chat");
        ASSERT_NE(channel, nullptr);
        channel->setLinked(false);
        channel->setLocalVolume(10);
        channel->setStreamVolume(20);
        channel->setLocalMuted(false);
        channel->setStreamMuted(false);
        source->localOutput->setVolume(30);
        source->localOutput->setMuted(false);
        source->streamOutput->setVolume(40);
        source->streamOutput->setMuted(true);
        source->microphone->setGain(50);
        source->microphone->setOutputVolume(0);
        source->microphone->setMicPcRatio(0, true);
        source->microphone->setLowcutOn(false);
        source->microphone->setClipguardOn(false);
        color = channel->color().name().toLower().toStdString();
        server->setDataSource(source.get());
    }

    std::string InputMixerChanged(int local) const
    {
        return "{\"jsonrpc\":\"2.0\",\"method\":\"inputMixerChanged\",\"params\":{\"bgColor\":\"" + color +
               "\",\"deltaLinked\":0,\"isAvailable\":true,\"isLinked\":false,\"isLocalInMuted\":false,"
               "\"isStreamInMuted\":false,\"localVolumeIn\":" +
               std::to_string(local) + ",\"mixId\":\"" + Json(InputIdOf(*channel)) +
               "\",\"mixerName\":\"Voice Chat\",\"streamVolumeIn\":20}}";
    }

    std::shared_ptr<InputMixerViewModel> channel;
    std::string color;
};

TEST_F(WebsocketDispatcherNotifications, NotifyAllAnnouncesTheWholeStateWithTheEnginesMonitoredMix)
{
    // The source claims the stream mix; the engine monitors the monitor mix.
    engine()->SetMonitorMixerType(ZRMXMixerTypeLocal);
    source->outputType = MonitorOutputTypeStreamMix;
    const std::string outputs = "{\"jsonrpc\":\"2.0\",\"method\":\"outputMixerChanged\",\"params\":{"
                                "\"isLocalOutMuted\":false,\"isStreamOutMuted\":true,\"localVolumeOut\":30,"
                                "\"streamVolumeOut\":40}}";
    EXPECT_EQ(During([&] { source->notifyAll(); }),
              (Texts{"{\"jsonrpc\":\"2.0\",\"method\":\"channelsChanged\",\"params\":{\"channels\":[{\"bgColor\":"
                     "\"" +
                         color +
                         "\",\"iconData\":\"\",\"inputType\":3,\"isAvailable\":true,\"isLocalInMuted\":false,"
                         "\"isStreamInMuted\":false,\"localVolumeIn\":10,\"mixId\":\"" +
                         Json(InputIdOf(*channel)) + "\",\"mixerName\":\"Voice Chat\",\"streamVolumeIn\":20}]}}",
                     "{\"jsonrpc\":\"2.0\",\"method\":\"microphoneStateChanged\",\"params\":{"
                     "\"isMicrophoneConnected\":true}}",
                     "{\"jsonrpc\":\"2.0\",\"method\":\"monitorSwitchOutputChanged\",\"params\":{"
                     "\"switchState\":\"LocalMix\"}}",
                     outputs, outputs,
                     "{\"jsonrpc\":\"2.0\",\"method\":\"microphoneSettingsChanged\",\"params\":{"
                     "\"isMicrophoneClipguardOn\":false,\"isMicrophoneLowcutOn\":false,\"microphoneBalance\":0,"
                     "\"microphoneGain\":50,\"microphoneOutputVolume\":0}}"}));
    // The switch state follows what was announced.
    EXPECT_EQ(Exchange(Request("getSwitchState", 1)),
              Texts{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}"});
}

TEST_F(WebsocketDispatcherNotifications, NotifyAllWithoutAStreamOutputSkipsIt)
{
    TestDataSource wizard;
    wizard.streamOutput.reset();
    wizard.microphone.reset();
    server->setDataSource(&wizard);
    const Texts texts = During([&] { wizard.notifyAll(); });
    // The monitor-mix output as the engine has it; no stream-mix output.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[3], "{\"jsonrpc\":\"2.0\",\"method\":\"outputMixerChanged\",\"params\":{\"isLocalOutMuted\":"
                        "false,\"isStreamOutMuted\":false,\"localVolumeOut\":30,\"streamVolumeOut\":0}}");
}

TEST_F(WebsocketDispatcherNotifications, EachChangeIsNotifiedOnceHoweverOftenTheSourceWasSet)
{
    TestDataSource wizard;
    server->setDataSource(&wizard);
    server->setDataSource(source.get());
    server->setDataSource(source.get());
    EXPECT_EQ(During([&] { channel->setLocalVolume(11); }), Texts{InputMixerChanged(11)});

    // A channel-list update connects the channels it lists once more, but
    // not twice.
    const Texts texts = During(
        [&]
        {
            emit source->channelsUpdated(source.get());
            channel->setLocalVolume(12);
        });
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], InputMixerChanged(12));

    // The earlier source and its view models are heard no more.
    EXPECT_TRUE(During(
                    [&]
                    {
                        wizard.localOutput->setVolume(3);
                        wizard.microphone->setGain(3);
                        emit wizard.isMicrophoneConnected(true);
                        emit wizard.outputTypeChanged(MonitorOutputTypeStreamMix);
                        wizard.addChannel("Mixora Browser");
                    })
                    .empty());
}

// The window rebuilds its channel strips whenever an overlay goes (the
// microphone unplugged and plugged in again): each rebuild hands the server
// new view models of the same channels, made before the earlier ones go.
// The server keeps connections for the channels that are there, not for
// every channel it ever saw, and a change of the newest is notified once.
TEST_F(WebsocketDispatcherNotifications, ChannelsOfEarlierRebuildsAreLetGoOf)
{
    // Weak references keep the storage of the channels that went, so that
    // no new channel is made at the address of an earlier one.
    std::vector<std::weak_ptr<InputMixerViewModel>> earlier{channel};
    for (int rebuild = 0; rebuild < 20; ++rebuild)
    {
        auto rebuilt = std::make_shared<InputMixerViewModel>(source->channelModels.front(), nullptr);
        source->channels = {rebuilt};
        channel = rebuilt;
        earlier.push_back(rebuilt);
        const Texts texts = During([&] { emit source->channelsUpdated(source.get()); });
        ASSERT_EQ(texts.size(), 1u) << rebuild;
    }
    ASSERT_TRUE(earlier.front().expired());
    EXPECT_EQ(server->channelConnectionCount(), 1u);
    EXPECT_EQ(During([&] { channel->setLocalVolume(13); }), Texts{InputMixerChanged(13)});
}

TEST_F(WebsocketDispatcherNotifications, WindowChangesOfEveryKindAreNotified)
{
    ZRMX_Settings::ZRMXOutputSelector headphones;
    headphones.SetName("Headphones");
    EXPECT_EQ(During(
                  [&]
                  {
                      source->microphone->setLowcutOn(true);
                      source->selection->selectOutput(headphones);
                      source->setOutputType(MonitorOutputTypeStreamMix);
                  }),
              (Texts{"{\"jsonrpc\":\"2.0\",\"method\":\"microphoneSettingsChanged\",\"params\":{"
                     "\"isMicrophoneClipguardOn\":false,\"isMicrophoneLowcutOn\":true,\"microphoneBalance\":0,"
                     "\"microphoneGain\":50,\"microphoneOutputVolume\":0}}",
                     "{\"jsonrpc\":\"2.0\",\"method\":\"localMonitorOutputChanged\",\"params\":{"
                     "\"monitorMix\":\"Headphones\"}}",
                     "{\"jsonrpc\":\"2.0\",\"method\":\"monitorSwitchOutputChanged\",\"params\":{"
                     "\"switchState\":\"StreamMix\"}}"}));
}

TEST_F(WebsocketDispatcherNotifications, AnOutputTheUserDeclinedIsNotAnnounced)
{
    ZRMX_Settings::ZRMXOutputSelector speakers;
    speakers.SetName("Speakers");
    source->selection->setSelectedOutput(speakers);
    source->question->ask = true;
    source->question->whileAsking = [](OutputQuestion& question) { question.answer(false); };
    ZRMX_Settings::ZRMXOutputSelector headphones;
    headphones.SetName("Headphones");
    EXPECT_EQ(During([&] { source->selection->selectOutput(headphones); }),
              Texts{"{\"jsonrpc\":\"2.0\",\"method\":\"localMonitorOutputChanged\",\"params\":{"
                    "\"monitorMix\":\"Speakers\"}}"});
}

TEST_F(WebsocketDispatcherNotifications, RequestsDuringAModalQuestionAreServedInOrderAfterIt)
{
    std::string headphones;
    for (const auto& output : engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
        if (output.IsTervaneMicrophone())
            headphones = output.GetName();
    ASSERT_FALSE(headphones.empty());
    ZRMX_Settings::ZRMXOutputSelector speakers;
    speakers.SetName("Speakers");
    source->selection->setSelectedOutput(speakers);
    source->question->ask = true;
    // The user declines the first question and accepts the second, each
    // once the three requests have reached the program.
    int answered = 0;
    const int receivedBefore = server->receivedTextCount();
    source->question->whileAsking = [&](OutputQuestion& question)
    {
        if (server->receivedTextCount() >= receivedBefore + 3)
            question.answer(answered++ > 0);
    };
    const std::string select = "{\"monitorMix\":\"" + Json(headphones) + "\"}";
    EXPECT_EQ(Exchange({Request("setMonitorMixOutput", 1, select), Request("getSwitchState", 2),
                        Request("setMonitorMixOutput", 3, select)}),
              (Texts{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"Speakers\"}}",
                     "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}",
                     "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"" + Json(headphones) + "\"}}"}));
    EXPECT_EQ(source->question->questions, 2);
    EXPECT_FALSE(source->question->stacked);
    EXPECT_FALSE(server->isSilenced());
}

TEST_F(WebsocketDispatcherNotifications, AFloodDuringAQuestionKeepsABoundedNumberOfRequests)
{
    std::string select;
    for (const auto& output : engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
        if (output.IsTervaneMicrophone())
            select = "{\"monitorMix\":\"" + Json(output.GetName()) + "\"}";
    ASSERT_FALSE(select.empty());
    const size_t kept = ZRMXWebsocketServerEventManager::kMaxWaitingRequests;
    const size_t flood = kept + 50;
    source->question->ask = true;
    // The user answers once every request of the flood has been kept or
    // dropped.
    bool answered = false;
    source->question->whileAsking = [&](OutputQuestion& question)
    {
        if (server->waitingRequestCount() == kept && server->droppedRequestCount() == flood - kept)
        {
            answered = true;
            question.answer(true);
        }
    };
    client->socket().sendTextMessage(QString::fromStdString(Request("setMonitorMixOutput", 1, select)));
    for (size_t i = 0; i < flood; ++i)
        client->socket().sendTextMessage(
            QString::fromStdString(Request("switchMonitoring", 100 + static_cast<int>(i))));
    ASSERT_TRUE(websockettest::WaitUntil([&] { return answered && server->waitingRequestCount() == 0; }));
    const Texts texts = Exchange(std::vector<std::string>{});
    ASSERT_EQ(texts.size(), 1 + kept);
    EXPECT_EQ(texts[1].rfind("{\"id\":100,", 0), 0u) << texts[1];
    EXPECT_EQ(texts[kept].rfind("{\"id\":" + std::to_string(100 + kept - 1) + ",", 0), 0u) << texts[kept];
    EXPECT_EQ(server->waitingRequestCount(), 0u);
}

} // namespace
