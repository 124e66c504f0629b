// The control server's set requests over a real loopback connection: what
// it calls on the view models and in which order, the exact answers, and
// that the changes it makes itself are reported by the answer alone.

#include "support/DispatcherFixture.h"

#include "SimMachine.h"

#include <QColor>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace dispatchertest;

namespace
{

using Texts = std::vector<std::string>;

class WebsocketDispatcherChanges : public DispatcherFixture
{
protected:
    void SetUp() override
    {
        DispatcherFixture::SetUp();
        if (HasFatalFailure())
            return;
        channel =
            source.addChannel("SWD\\MMDEVAPI\\{0.0.0.00000000}.{game}", QStringLiteral("Game"), QColor(242, 49, 91));
        channel->local = 40;
        channel->stream = 30;
        server->setDataSource(&source);
        source.journal.clear();
        id = channel->inputId();
    }

    std::string SetInput(const std::string& params, int requestId = 20)
    {
        return Request("setInputMixer", requestId, "{\"mixId\":\"" + Json(id) + "\"" + params + "}");
    }
    std::string Answer(int requestId, bool available, bool linked, int delta, int local, int stream, bool localMuted,
                       bool streamMuted) const
    {
        auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
        return "{\"id\":" + std::to_string(requestId) +
               ",\"jsonrpc\":\"2.0\",\"result\":{\"deltaLinked\":" + std::to_string(delta) +
               ",\"isAvailable\":" + flag(available) + ",\"isLinked\":" + flag(linked) +
               ",\"isLocalInMuted\":" + flag(localMuted) + ",\"isStreamInMuted\":" + flag(streamMuted) +
               ",\"localVolumeIn\":" + std::to_string(local) + ",\"mixId\":\"" + Json(id) +
               "\",\"streamVolumeIn\":" + std::to_string(stream) + "}}";
    }
    std::vector<std::string> Calls(const std::vector<std::string>& entries) const
    {
        std::vector<std::string> calls;
        for (const std::string& entry : entries)
            calls.push_back(id + " " + entry);
        return calls;
    }

    std::shared_ptr<FakeChannel> channel;
    std::string id;
};

TEST_F(WebsocketDispatcherChanges, LinkedChannelMovesOnlyTheNamedFader)
{
    channel->linked = true;
    channel->delta = 10;
    // "local" 70: the monitor fader, the stream fader follows; the stream
    // value of the request is ignored.
    EXPECT_EQ(Exchange(SetInput(",\"slider\":\"local\",\"localVolumeIn\":70,\"streamVolumeIn\":5,\"isLinked\":true")),
              Texts{Answer(20, true, true, 10, 70, 60, false, false)});
    EXPECT_EQ(source.journal, Calls({"local 70", "localMuted 0", "streamMuted 0", "linked 1"}));

    // "" moves no fader, yet the mutes and the link flag are applied.
    source.journal.clear();
    EXPECT_EQ(Exchange(SetInput(",\"slider\":\"\",\"localVolumeIn\":10,\"streamVolumeIn\":10,"
                                "\"isLocalInMuted\":true,\"isStreamInMuted\":true,\"isLinked\":false",
                                21)),
              Texts{Answer(21, true, false, 10, 70, 60, true, true)});
    EXPECT_EQ(source.journal, Calls({"localMuted 1", "streamMuted 1", "linked 0"}));
}

TEST_F(WebsocketDispatcherChanges, UnlinkedChannelSetsBothVolumesClampedThenLinksFromTheNewPositions)
{
    EXPECT_EQ(
        Exchange(SetInput(",\"slider\":\"stream\",\"localVolumeIn\":150,\"streamVolumeIn\":-5,\"isLinked\":true")),
        Texts{Answer(20, true, true, 100, 100, 0, false, false)});
    EXPECT_EQ(source.journal, Calls({"local 100", "stream 0", "localMuted 0", "streamMuted 0", "linked 1"}));
}

TEST_F(WebsocketDispatcherChanges, UnknownOrUnavailableChannelsChangeNothing)
{
    EXPECT_TRUE(Exchange(Request("setInputMixer", 1, "{\"mixId\":\"no such input\",\"localVolumeIn\":50}")).empty());
    EXPECT_TRUE(Exchange(Request("setInputMixer", 2, "{\"localVolumeIn\":50}")).empty());
    channel->available = false;
    EXPECT_EQ(Exchange(SetInput(",\"localVolumeIn\":90,\"isLinked\":true,\"isLocalInMuted\":true", 3)),
              Texts{Answer(3, false, false, 0, 40, 30, false, false)});
    EXPECT_TRUE(source.journal.empty());
}

TEST_F(WebsocketDispatcherChanges, MicrophoneSettingsSetWhatDiffersAndBothFlagsAlways)
{
    source.microphone->gainValue = 70;
    source.microphone->outputVolumeValue = 40;
    source.microphone->balance = 25;
    source.microphone->lowcut = true;
    source.microphone->clipguard = true;
    // Only the gain, equal to the current one: no setGain; the missing
    // values read 0 and are applied, the flags as off.
    EXPECT_EQ(Exchange(Request("setMicrophoneSettings", 30, "{\"microphoneGain\":70}")),
              Texts{"{\"id\":30,\"jsonrpc\":\"2.0\",\"result\":{\"isMicrophoneClipguardOn\":false,"
                    "\"isMicrophoneLowcutOn\":false,\"microphoneBalance\":0,\"microphoneGain\":70,"
                    "\"microphoneOutputVolume\":0}}"});
    EXPECT_EQ(source.journal,
              (std::vector<std::string>{"outputVolume 0", "balance 0 apply", "lowcut 0", "clipguard 0"}));

    // Out of range: compared as requested, handed over clamped.
    source.journal.clear();
    EXPECT_EQ(Exchange(Request("setMicrophoneSettings", 31,
                               "{\"microphoneGain\":300,\"microphoneOutputVolume\":0,\"microphoneBalance\":-20,"
                               "\"isMicrophoneLowcutOn\":true,\"isMicrophoneClipguardOn\":true}")),
              Texts{"{\"id\":31,\"jsonrpc\":\"2.0\",\"result\":{\"isMicrophoneClipguardOn\":true,"
                    "\"isMicrophoneLowcutOn\":true,\"microphoneBalance\":0,\"microphoneGain\":100,"
                    "\"microphoneOutputVolume\":0}}"});
    EXPECT_EQ(source.journal, (std::vector<std::string>{"gain 100", "balance 0 apply", "lowcut 1", "clipguard 1"}));
}

TEST_F(WebsocketDispatcherChanges, OutputMixerIsAnsweredAloneWhileTheSameChangeMadeElsewhereIsNotified)
{
    EXPECT_EQ(Exchange(Request("setOutputMixer", 40,
                               "{\"localVolumeOut\":120,\"isLocalOutMuted\":true,\"streamVolumeOut\":64}")),
              Texts{"{\"id\":40,\"jsonrpc\":\"2.0\",\"result\":{\"isLocalOutMuted\":true,\"isStreamOutMuted\":false,"
                    "\"localVolumeOut\":100,\"streamVolumeOut\":64}}"});
    EXPECT_EQ(source.journal, (std::vector<std::string>{"localOut volume 100", "localOut muted 1",
                                                        "streamOut volume 64", "streamOut muted 0"}));

    // The window's change: one signal, one notification.
    EXPECT_EQ(During([&] { source.localOutput->setVolume(20); }),
              Texts{"{\"jsonrpc\":\"2.0\",\"method\":\"outputMixerChanged\",\"params\":{\"isLocalOutMuted\":true,"
                    "\"isStreamOutMuted\":false,\"localVolumeOut\":20,\"streamVolumeOut\":64}}"});
}

TEST_F(WebsocketDispatcherChanges, WithoutAStreamOutputTheMonitorOutputChangesUnanswered)
{
    source.streamOutput.reset();
    server->setDataSource(&source);
    EXPECT_TRUE(Exchange(Request("setOutputMixer", 41, "{\"localVolumeOut\":55}")).empty());
    EXPECT_EQ(source.localOutput->level, 55);
    // The request's silence ended with it.
    EXPECT_EQ(During([&] { source.localOutput->setMuted(true); }).size(), 1u);
}

TEST_F(WebsocketDispatcherChanges, SwitchMonitoringTakesOnlyTheExactStreamMixName)
{
    EXPECT_EQ(Exchange(Request("switchMonitoring", 50, "{\"switchState\":\"StreamMix\"}")),
              Texts{"{\"id\":50,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"StreamMix\"}}"});
    EXPECT_EQ(source.outputType, MonitorOutputTypeStreamMix);
    EXPECT_EQ(Exchange(Request("switchMonitoring", 51, "{\"switchState\":\"streammix\"}")),
              Texts{"{\"id\":51,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}"});
    EXPECT_EQ(source.outputType, MonitorOutputTypeLocalMix);

    // A source that does not switch (the first-start wizard's) answers the
    // unchanged state.
    source.switches = false;
    EXPECT_EQ(Exchange(Request("switchMonitoring", 52, "{\"switchState\":\"StreamMix\"}")),
              Texts{"{\"id\":52,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}"});
}

TEST_F(WebsocketDispatcherChanges, MonitorMixOutputSelectsTheNamedOutputOnceOrKeepsTheCurrentOne)
{
    const std::vector<ZRMX_Settings::ZRMXOutputSelector> outputs =
        engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string());
    std::string streamName;
    std::string deviceName;
    for (const auto& output : outputs)
    {
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeStream)
            streamName = output.GetName();
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            deviceName = output.GetName();
    }
    ASSERT_FALSE(streamName.empty());
    ASSERT_FALSE(deviceName.empty());
    source.selection->current.SetName(deviceName);

    EXPECT_EQ(Exchange(Request("setMonitorMixOutput", 60, "{\"monitorMix\":\"No Such Device\"}")),
              Texts{"{\"id\":60,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"" + deviceName + "\"}}"});
    EXPECT_TRUE(source.journal.empty());

    // A stream output is not in the list, but it is selected all the same.
    EXPECT_EQ(Exchange(Request("setMonitorMixOutput", 61, "{\"monitorMix\":\"" + streamName + "\"}")),
              Texts{"{\"id\":61,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"" + streamName + "\"}}"});
    EXPECT_EQ(source.journal, std::vector<std::string>{"select " + streamName});
}

TEST_F(WebsocketDispatcherChanges, OfOutputsWithOneNameTheLastIsSelectedOnce)
{
    for (const char* interfaceName : {"First Card", "Second Card"})
    {
        mixora::sim::EndpointConfig config;
        config.flow = eRender;
        config.friendlyName = "Twin Speakers";
        config.interfaceName = interfaceName;
        ASSERT_FALSE(mixora::sim::AddEndpoint(config).empty());
    }
    Update();
    std::vector<std::string> twins;
    for (const auto& output : engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
        if (output.GetName() == "Twin Speakers")
            twins.push_back(output.GetDevicePath());
    ASSERT_EQ(twins.size(), 2u);
    ASSERT_NE(twins[0], twins[1]);
    EXPECT_EQ(Exchange(Request("setMonitorMixOutput", 62, "{\"monitorMix\":\"Twin Speakers\"}")),
              Texts{"{\"id\":62,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"Twin Speakers\"}}"});
    EXPECT_EQ(source.selection->selectedPaths, std::vector<std::string>{twins[1]});
}

TEST_F(WebsocketDispatcherChanges, ChannelListChangesAreNotifiedEvenWhileASetRequestRuns)
{
    // The channel's setter changes the channel list (as a rebuild would).
    bool added = false;
    channel->onSet = [&]
    {
        if (added)
            return;
        added = true;
        source.addChannel("SWD\\aux", QStringLiteral("Aux"), QColor(35, 222, 99));
    };
    const Texts texts = Exchange(SetInput(",\"localVolumeIn\":50,\"streamVolumeIn\":50"));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("{\"jsonrpc\":\"2.0\",\"method\":\"channelsChanged\",\"params\":{\"channels\":[", 0), 0u)
        << texts[0];
    EXPECT_NE(texts[0].find("\"mixerName\":\"Aux\""), std::string::npos);
    EXPECT_EQ(texts[1], Answer(20, true, false, 0, 50, 50, false, false));
}

} // namespace
