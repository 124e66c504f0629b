// The control server's set requests over a real loopback connection, served
// by the program's view models over real models on the engine: the exact
// answers, what the requests change down to the engine's mixer, and that
// the changes the server makes itself are reported by the answer alone.

#include "support/DispatcherFixture.h"

#include "SimMachine.h"
#include "ZRMXConstants.h"
#include "ZRMXMixerNodeBase.h"

#include <QColor>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace dispatchertest;

namespace
{

using Texts = std::vector<std::string>;

// The gain of the channel's node in the engine's mixer, in percent; -1
// without a node.
int EngineGainPercent(const InputMixerViewModel& channel, ZRMXMixerType mixer)
{
    // The manager fills the node of this channel's input in the given mixer; the node's gain is a
    // fraction, so 0.7 becomes 70, and lround keeps a stored 0.6999 from truncating to 69.
    std::shared_ptr<ZRMXMixerNodeBase> node;
    ZRMXManager::GetZRMXManager()->GetMixerNode(mixer, channel.inputSelector(), &node);
    if (!node)
        return -1;
    return static_cast<int>(std::lround(node->GetDoubleProperty(kZRMXKeyMixerNodeGain) * 100.0));
}

// Each test starts from one unlinked, unmuted and available channel with its monitor fader at 40
// and its stream fader at 30, and with the server listening to the source.
class WebsocketDispatcherChanges : public DispatcherFixture
{
protected:
    void SetUp() override
    {
        DispatcherFixture::SetUp();
        // A fatal failure in the base set-up leaves the source or server unusable, so the channel
        // is not built on it.
        if (HasFatalFailure())
            return;
        channel = source->addChannel("Mixora Game");
        ASSERT_NE(channel, nullptr);
        channel->setLinked(false);
        channel->setLocalVolume(40);
        channel->setStreamVolume(30);
        channel->setLocalMuted(false);
        channel->setStreamMuted(false);
        channel->setAvailable(true);
        // The source goes to the server only after the channel is added and set up, so the server
        // already finds the channel in its list.
        server->setDataSource(source.get());
        // This id is the mixId of every request that SetInput builds and of every answer that
        // Answer expects.
        id = InputIdOf(*channel);
    }

    // Params is a fragment that starts with a comma and follows the mixId. For example,
    // ",\"localVolumeIn\":70" gives {"mixId":"<id>","localVolumeIn":70}.
    std::string SetInput(const std::string& params, int requestId = 20)
    {
        return Request("setInputMixer", requestId, "{\"mixId\":\"" + Json(id) + "\"" + params + "}");
    }
    // The exact text of a setInputMixer answer, with its keys in alphabetical order. The tests
    // compare whole texts, so a different order or spacing would fail even with equal values.
    std::string Answer(int requestId, bool available, bool linked, int delta, int local, int stream, bool localMuted,
                       bool streamMuted) const
    {
        // JSON booleans are spelled out in lower case.
        auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
        return "{\"id\":" + std::to_string(requestId) +
               ",\"jsonrpc\":\"2.0\",\"result\":{\"deltaLinked\":" + std::to_string(delta) +
               ",\"isAvailable\":" + flag(available) + ",\"isLinked\":" + flag(linked) +
               ",\"isLocalInMuted\":" + flag(localMuted) + ",\"isStreamInMuted\":" + flag(streamMuted) +
               ",\"localVolumeIn\":" + std::to_string(local) + ",\"mixId\":\"" + Json(id) +
               "\",\"streamVolumeIn\":" + std::to_string(stream) + "}}";
    }

    std::shared_ptr<InputMixerViewModel> channel;
    std::string id;
};

TEST_F(WebsocketDispatcherChanges, AFaderSetOverTheWireMovesTheEnginesMixer)
{
    // The request names no isLocalInMuted, and the answer reports the monitor side unmuted.
    EXPECT_EQ(Exchange(SetInput(",\"localVolumeIn\":70,\"streamVolumeIn\":15,\"isStreamInMuted\":true")),
              Texts{Answer(20, true, false, 0, 70, 15, false, true)});
    // Both faders reach the engine's mixer nodes, and not just the view model.
    EXPECT_EQ(EngineGainPercent(*channel, ZRMXMixerTypeLocal), 70);
    EXPECT_EQ(EngineGainPercent(*channel, ZRMXMixerTypeStream), 15);
    EXPECT_EQ(channel->localVolume(), 70);
    EXPECT_TRUE(channel->isStreamMuted());
    // The mute passes through the view model to the model underneath.
    EXPECT_TRUE(source->modelOf(channel)->isStreamMuted());
}

TEST_F(WebsocketDispatcherChanges, LinkedChannelMovesOnlyTheNamedFader)
{
    // Linked at 40 and 30: the stream fader stays 10 below.
    During([&] { channel->setLinked(true); });
    // The answers below depend on this spacing of stream minus local, 30 − 40 = −10, so the test
    // stops if it is not set.
    ASSERT_EQ(channel->linkedDelta(), -10);
    // "local" 70: the monitor fader, the stream fader follows; the stream
    // value of the request is ignored.
    EXPECT_EQ(Exchange(SetInput(",\"slider\":\"local\",\"localVolumeIn\":70,\"streamVolumeIn\":5,\"isLinked\":true")),
              Texts{Answer(20, true, true, -10, 70, 60, false, false)});
    // The stream node follows the monitor fader: 70 + (−10) = 60.
    EXPECT_EQ(EngineGainPercent(*channel, ZRMXMixerTypeLocal), 70);
    EXPECT_EQ(EngineGainPercent(*channel, ZRMXMixerTypeStream), 60);

    // "stream" 100: the monitor fader would pass 100, so both stop where
    // the spacing still fits.
    EXPECT_EQ(
        Exchange(SetInput(",\"slider\":\"stream\",\"localVolumeIn\":0,\"streamVolumeIn\":100,\"isLinked\":true", 21)),
        Texts{Answer(21, true, true, -10, 100, 90, false, false)});

    // "" moves no fader, yet the mutes and the link flag are applied
    // (unlinking forgets the spacing).
    EXPECT_EQ(Exchange(SetInput(",\"slider\":\"\",\"localVolumeIn\":10,\"streamVolumeIn\":10,"
                                "\"isLocalInMuted\":true,\"isStreamInMuted\":true,\"isLinked\":false",
                                22)),
              Texts{Answer(22, true, false, 0, 100, 90, true, true)});
    // The mute reaches the model that the view model wraps, and not only the answer.
    EXPECT_TRUE(source->modelOf(channel)->isLocalMuted());
}

TEST_F(WebsocketDispatcherChanges, UnlinkedChannelSetsBothVolumesClampedThenLinksFromTheNewPositions)
{
    // The channel is unlinked when the request comes, so both values apply whatever the slider
    // names, clamped to 0..100 (150 becomes 100, −5 becomes 0). Linking then takes the spacing
    // from these positions: 0 − 100 = −100.
    EXPECT_EQ(
        Exchange(SetInput(",\"slider\":\"stream\",\"localVolumeIn\":150,\"streamVolumeIn\":-5,\"isLinked\":true")),
        Texts{Answer(20, true, true, -100, 100, 0, false, false)});
    // The engine receives the clamped values, not the requested ones.
    EXPECT_EQ(EngineGainPercent(*channel, ZRMXMixerTypeLocal), 100);
    EXPECT_EQ(EngineGainPercent(*channel, ZRMXMixerTypeStream), 0);
}

TEST_F(WebsocketDispatcherChanges, UnknownOrUnavailableChannelsChangeNothing)
{
    // The spy watches the channel's view model; none of the three requests below may make it
    // signal.
    QSignalSpy changes(channel.get(), &InputMixerViewModel::inputMixerChanged);
    // A mixId that matches no channel, or no mixId at all, gets no answer.
    EXPECT_TRUE(Exchange(Request("setInputMixer", 1, "{\"mixId\":\"no such input\",\"localVolumeIn\":50}")).empty());
    EXPECT_TRUE(Exchange(Request("setInputMixer", 2, "{\"localVolumeIn\":50}")).empty());
    // The input went away: the channel's selector says so.
    ZRMX_Settings::ZRMXInputSelector gone = channel->inputSelector();
    gone.SetIsAvailable(false);
    source->modelOf(channel)->setInputSelector(gone, true);
    // The unavailable channel is answered with its unchanged 40/30, unlinked and unmuted, and with
    // isAvailable false; the request's values are ignored.
    EXPECT_EQ(Exchange(SetInput(",\"localVolumeIn\":90,\"isLinked\":true,\"isLocalInMuted\":true", 3)),
              Texts{Answer(3, false, false, 0, 40, 30, false, false)});
    EXPECT_EQ(changes.count(), 0);
    // Nothing reached the engine either.
    EXPECT_EQ(EngineGainPercent(*channel, ZRMXMixerTypeLocal), 40);
}

TEST_F(WebsocketDispatcherChanges, MicrophoneSettingsSetWhatDiffersAndBothFlagsAlways)
{
    During(
        [&]
        {
            source->microphone->setGain(70);
            source->microphone->setOutputVolume(40);
            source->microphone->setMicPcRatio(25, true);
            source->microphone->setLowcutOn(true);
            source->microphone->setClipguardOn(true);
        });
    // The spy is made after the starting values are set, so it counts only what the requests
    // change.
    QSignalSpy changes(source->microphone.get(), &MicSettingsViewModel::microphoneSettingsChanged);
    // Only the gain, equal to the current one: no setGain; the missing
    // values read 0 and are applied, the flags as off.
    EXPECT_EQ(Exchange(Request("setMicrophoneSettings", 30, "{\"microphoneGain\":70}")),
              Texts{"{\"id\":30,\"jsonrpc\":\"2.0\",\"result\":{\"isMicrophoneClipguardOn\":false,"
                    "\"isMicrophoneLowcutOn\":false,\"microphoneBalance\":0,\"microphoneGain\":70,"
                    "\"microphoneOutputVolume\":0}}"});
    // Output volume, balance, low cut and clip guard: four changes.
    EXPECT_EQ(changes.count(), 4);
    // Low cut was on, and the request left the flag out, so it is now off.
    EXPECT_FALSE(source->microphone->isLowcutOn());

    // Out of range: compared as requested, handed over clamped.
    changes.clear();
    // The gain of 300 differs from the current 70 and arrives as 100; the balance of −20 differs
    // from 0 and arrives as 0; the output volume of 0 equals the current one.
    EXPECT_EQ(Exchange(Request("setMicrophoneSettings", 31,
                               "{\"microphoneGain\":300,\"microphoneOutputVolume\":0,\"microphoneBalance\":-20,"
                               "\"isMicrophoneLowcutOn\":true,\"isMicrophoneClipguardOn\":true}")),
              Texts{"{\"id\":31,\"jsonrpc\":\"2.0\",\"result\":{\"isMicrophoneClipguardOn\":true,"
                    "\"isMicrophoneLowcutOn\":true,\"microphoneBalance\":0,\"microphoneGain\":100,"
                    "\"microphoneOutputVolume\":0}}"});
    EXPECT_EQ(changes.count(), 4);
    // The view model holds the clamped gain, not the requested 300.
    EXPECT_EQ(source->microphone->gain(), 100);
}

TEST_F(WebsocketDispatcherChanges, OutputMixerIsAnsweredAloneWhileTheSameChangeMadeElsewhereIsNotified)
{
    // Both outputs start unmuted, so the answer's mute flags show only what the request changes.
    During(
        [&]
        {
            source->localOutput->setMuted(false);
            source->streamOutput->setMuted(false);
        });
    // The monitor-mix volume of 120 is clamped to 100. The request is answered, and its own change
    // brings no outputMixerChanged notification.
    EXPECT_EQ(Exchange(Request("setOutputMixer", 40,
                               "{\"localVolumeOut\":120,\"isLocalOutMuted\":true,\"streamVolumeOut\":64}")),
              Texts{"{\"id\":40,\"jsonrpc\":\"2.0\",\"result\":{\"isLocalOutMuted\":true,\"isStreamOutMuted\":false,"
                    "\"localVolumeOut\":100,\"streamVolumeOut\":64}}"});
    EXPECT_EQ(source->localOutput->volume(), 100);
    EXPECT_TRUE(source->localOutputModel->isMuted());
    // The stream output model keeps its volume as a fraction; 0.64 scaled and rounded gives 64.
    EXPECT_EQ(std::lround(source->streamOutputModel->volume() * 100.0), 64);

    // The window's change: one signal, one notification.
    EXPECT_EQ(During([&] { source->localOutput->setVolume(20); }),
              Texts{"{\"jsonrpc\":\"2.0\",\"method\":\"outputMixerChanged\",\"params\":{\"isLocalOutMuted\":true,"
                    "\"isStreamOutMuted\":false,\"localVolumeOut\":20,\"streamVolumeOut\":64}}"});
}

TEST_F(WebsocketDispatcherChanges, WithoutAStreamOutputTheMonitorOutputChangesUnanswered)
{
    // Without a stream output the answer cannot be built. The source is handed over again so that
    // the server sees it without that output.
    source->streamOutput.reset();
    server->setDataSource(source.get());
    EXPECT_TRUE(Exchange(Request("setOutputMixer", 41, "{\"localVolumeOut\":55}")).empty());
    // The request gets no answer, but the monitor-mix volume is still applied.
    EXPECT_EQ(source->localOutput->volume(), 55);
    // The request's silence ended with it.
    EXPECT_EQ(During([&] { source->localOutput->setMuted(true); }).size(), 1u);
}

TEST_F(WebsocketDispatcherChanges, SwitchMonitoringTakesOnlyTheExactStreamMixName)
{
    // Only the exact spelling "StreamMix" selects the stream mix.
    EXPECT_EQ(Exchange(Request("switchMonitoring", 50, "{\"switchState\":\"StreamMix\"}")),
              Texts{"{\"id\":50,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"StreamMix\"}}"});
    EXPECT_EQ(source->outputType, MonitorOutputTypeStreamMix);
    // A different case counts as any other text: the monitored mix goes back to the monitor mix.
    EXPECT_EQ(Exchange(Request("switchMonitoring", 51, "{\"switchState\":\"streammix\"}")),
              Texts{"{\"id\":51,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}"});
    EXPECT_EQ(source->outputType, MonitorOutputTypeLocalMix);

    // A source that does not switch (the first-start wizard's) answers the
    // unchanged state.
    source->switches = false;
    EXPECT_EQ(Exchange(Request("switchMonitoring", 52, "{\"switchState\":\"StreamMix\"}")),
              Texts{"{\"id\":52,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}"});
}

TEST_F(WebsocketDispatcherChanges, MonitorMixOutputSelectsTheNamedOutputOnceOrKeepsTheCurrentOne)
{
    const std::vector<ZRMX_Settings::ZRMXOutputSelector> outputs =
        engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string());
    std::string streamName;
    ZRMX_Settings::ZRMXOutputSelector device;
    // For each output type the loop keeps the last match in the engine's list.
    for (const auto& output : outputs)
    {
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeStream)
            streamName = output.GetName();
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            device = output;
    }
    ASSERT_FALSE(streamName.empty());
    ASSERT_FALSE(device.GetName().empty());
    // The output is selected directly, bypassing the question, so no path is recorded; the
    // assertion after it checks that.
    source->selection->setSelectedOutput(device);
    ASSERT_TRUE(source->question->selectedPaths.empty());

    // An unknown name selects nothing, and the answer names the output that is still selected.
    EXPECT_EQ(Exchange(Request("setMonitorMixOutput", 60, "{\"monitorMix\":\"No Such Device\"}")),
              Texts{"{\"id\":60,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"" + Json(device.GetName()) + "\"}}"});
    EXPECT_TRUE(source->question->selectedPaths.empty());

    // A stream output is not in the list, but it is selected all the same.
    EXPECT_EQ(Exchange(Request("setMonitorMixOutput", 61, "{\"monitorMix\":\"" + Json(streamName) + "\"}")),
              Texts{"{\"id\":61,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"" + Json(streamName) + "\"}}"});
    // The stream output's selection is recorded exactly once.
    EXPECT_EQ(source->question->selectedPaths.size(), 1u);
    EXPECT_EQ(source->selection->currentOutput().GetName(), streamName);
}

TEST_F(WebsocketDispatcherChanges, OfOutputsWithOneNameTheLastIsSelectedOnce)
{
    for (const char* interfaceName : {"First Card", "Second Card"})
    {
        // Two render endpoints share one friendly name on different interfaces, so the names match
        // and the device paths differ.
        mixora::sim::EndpointConfig config;
        config.flow = eRender;
        config.friendlyName = "Twin Speakers";
        config.interfaceName = interfaceName;
        ASSERT_FALSE(mixora::sim::AddEndpoint(config).empty());
    }
    // The engine learns of the new endpoints only after this update.
    Update();
    std::vector<std::string> twins;
    for (const auto& output : engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
        if (output.GetName() == "Twin Speakers")
            twins.push_back(output.GetDevicePath());
    ASSERT_EQ(twins.size(), 2u);
    ASSERT_NE(twins[0], twins[1]);
    EXPECT_EQ(Exchange(Request("setMonitorMixOutput", 62, "{\"monitorMix\":\"Twin Speakers\"}")),
              Texts{"{\"id\":62,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"Twin Speakers\"}}"});
    // Of the two outputs with one name, only the later one in the engine's list is chosen, and it
    // is chosen only once.
    EXPECT_EQ(source->question->selectedPaths, std::vector<std::string>{twins[1]});
    EXPECT_EQ(source->selection->currentOutput().GetDevicePath(), twins[1]);
}

TEST_F(WebsocketDispatcherChanges, ChannelListChangesAreNotifiedEvenWhileASetRequestRuns)
{
    // The channel's change adds a channel (as a rebuild of the list would).
    bool added = false;
    // The added flag limits this to one added channel, however often the channel signals. The
    // source is the receiver context, so the connection goes when the source does.
    QObject::connect(channel.get(), &InputMixerViewModel::inputMixerChanged, source.get(),
                     [&]
                     {
                         if (added)
                             return;
                         added = true;
                         source->addChannel("Mixora Aux 1");
                     });
    // Two texts are expected: the channel-list notification made during the request, then the
    // request's answer.
    const Texts texts = Exchange(SetInput(",\"localVolumeIn\":50,\"streamVolumeIn\":50"));
    ASSERT_EQ(texts.size(), 2u);
    // rfind with a position of 0 acts as a check that the text starts with this prefix.
    EXPECT_EQ(texts[0].rfind("{\"jsonrpc\":\"2.0\",\"method\":\"channelsChanged\",\"params\":{\"channels\":[", 0), 0u)
        << texts[0];
    // The channel added as "Mixora Aux 1" is announced as "Aux 1".
    EXPECT_NE(texts[0].find("\"mixerName\":\"Aux 1\""), std::string::npos) << texts[0];
    // The answer comes after the notification and still carries the requested 50/50.
    EXPECT_EQ(texts[1], Answer(20, true, false, 0, 50, 50, false, false));
}

} // namespace
