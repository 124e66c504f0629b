// The control server's notifications over a real loopback connection: the
// data source's announcement of its whole state, one notification per
// change however often the source was set, the switch to another source,
// and a handler that waits in a modal question while more requests come.

#include "support/DispatcherFixture.h"

#include <QColor>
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
        channel = source.addChannel("SWD\\voice", QStringLiteral("Voice"), QColor(207, 217, 36));
        channel->local = 10;
        channel->stream = 20;
        source.localOutput->level = 30;
        source.streamOutput->level = 40;
        source.streamOutput->muted = true;
        source.microphone->gainValue = 50;
        server->setDataSource(&source);
    }

    std::string InputMixerChanged(int local) const
    {
        return "{\"jsonrpc\":\"2.0\",\"method\":\"inputMixerChanged\",\"params\":{\"bgColor\":\"#cfd924\","
               "\"deltaLinked\":0,\"isAvailable\":true,\"isLinked\":false,\"isLocalInMuted\":false,"
               "\"isStreamInMuted\":false,\"localVolumeIn\":" +
               std::to_string(local) + ",\"mixId\":\"" + Json(channel->inputId()) +
               "\",\"mixerName\":\"Voice\",\"streamVolumeIn\":20}}";
    }

    std::shared_ptr<FakeChannel> channel;
};

TEST_F(WebsocketDispatcherNotifications, NotifyAllAnnouncesTheWholeStateWithTheEnginesMonitoredMix)
{
    // The source claims the stream mix; the engine monitors the monitor mix.
    engine()->SetMonitorMixerType(ZRMXMixerTypeLocal);
    source.outputType = MonitorOutputTypeStreamMix;
    const std::string outputs = "{\"jsonrpc\":\"2.0\",\"method\":\"outputMixerChanged\",\"params\":{"
                                "\"isLocalOutMuted\":false,\"isStreamOutMuted\":true,\"localVolumeOut\":30,"
                                "\"streamVolumeOut\":40}}";
    EXPECT_EQ(During([&] { source.notifyAll(); }),
              (Texts{"{\"jsonrpc\":\"2.0\",\"method\":\"channelsChanged\",\"params\":{\"channels\":[{\"bgColor\":"
                     "\"#cfd924\",\"iconData\":\"\",\"inputType\":3,\"isAvailable\":true,\"isLocalInMuted\":false,"
                     "\"isStreamInMuted\":false,\"localVolumeIn\":10,\"mixId\":\"" +
                         Json(channel->inputId()) + "\",\"mixerName\":\"Voice\",\"streamVolumeIn\":20}]}}",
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
    FakeDataSource wizard;
    wizard.streamOutput.reset();
    wizard.microphone.reset();
    server->setDataSource(&wizard);
    const Texts texts = During([&] { wizard.notifyAll(); });
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[3], "{\"jsonrpc\":\"2.0\",\"method\":\"outputMixerChanged\",\"params\":{\"isLocalOutMuted\":"
                        "false,\"isStreamOutMuted\":false,\"localVolumeOut\":0,\"streamVolumeOut\":0}}");
}

TEST_F(WebsocketDispatcherNotifications, EachChangeIsNotifiedOnceHoweverOftenTheSourceWasSet)
{
    FakeDataSource wizard;
    server->setDataSource(&wizard);
    server->setDataSource(&source);
    server->setDataSource(&source);
    EXPECT_EQ(During([&] { channel->setLocalVolume(11); }), Texts{InputMixerChanged(11)});

    // A channel-list update connects the channels it lists once more, but
    // not twice.
    const Texts texts = During(
        [&]
        {
            emit source.channelsUpdated(&source);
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
                        wizard.addChannel("SWD\\other", QStringLiteral("Other"), QColor(1, 1, 1));
                    })
                    .empty());
}

TEST_F(WebsocketDispatcherNotifications, WindowChangesOfEveryKindAreNotified)
{
    ZRMX_Settings::ZRMXOutputSelector headphones;
    headphones.SetName("Headphones");
    EXPECT_EQ(During(
                  [&]
                  {
                      source.microphone->setLowcutOn(true);
                      source.selection->selectOutput(headphones);
                      source.setOutputType(MonitorOutputTypeStreamMix);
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
    source.selection->current.SetName("Speakers");
    source.selection->ask = true;
    source.selection->whileAsking = [](FakeOutputSelection& selection) { selection.answer(false); };
    ZRMX_Settings::ZRMXOutputSelector headphones;
    headphones.SetName("Headphones");
    EXPECT_EQ(During([&] { source.selection->selectOutput(headphones); }),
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
    source.selection->current.SetName("Speakers");
    source.selection->ask = true;
    // The user declines the first question and accepts the second, each
    // once the three requests have reached the program.
    int answered = 0;
    const int receivedBefore = server->receivedTextCount();
    source.selection->whileAsking = [&](FakeOutputSelection& selection)
    {
        if (server->receivedTextCount() >= receivedBefore + 3)
            selection.answer(answered++ > 0);
    };
    const std::string select = "{\"monitorMix\":\"" + Json(headphones) + "\"}";
    EXPECT_EQ(Exchange({Request("setMonitorMixOutput", 1, select), Request("getSwitchState", 2),
                        Request("setMonitorMixOutput", 3, select)}),
              (Texts{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"Speakers\"}}",
                     "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}",
                     "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"" + Json(headphones) + "\"}}"}));
    EXPECT_EQ(source.selection->questions, 2);
    EXPECT_FALSE(source.selection->stacked);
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
    source.selection->ask = true;
    // The user answers once every request of the flood has been kept or
    // dropped.
    bool answered = false;
    source.selection->whileAsking = [&](FakeOutputSelection& selection)
    {
        if (server->waitingRequestCount() == kept && server->droppedRequestCount() == flood - kept)
        {
            answered = true;
            selection.answer(true);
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
