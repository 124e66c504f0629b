// The control server's read requests and its answers to bad input, over a
// real loopback connection: exact answer texts, no answer where the request
// cannot be served, and the next request answered all the same.

#include "support/AppLogCapture.h"
#include "support/DispatcherFixture.h"

#include "SimMachine.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZonLog.h"

#include <QColor>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace dispatchertest;

namespace
{

using Texts = std::vector<std::string>;

// Fixture for the read tests: the fixture's data source is filled by FillReadState and handed to
// the server, and its first two channels are kept for building expected texts.
class WebsocketDispatcherReads : public DispatcherFixture
{
protected:
    void SetUp() override
    {
        DispatcherFixture::SetUp();
        // A fatal failure in the base SetUp (engine, port, server or client) stops here, before
        // the source is filled or handed over.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(FillReadState(*source));
        mic = source->channels[0];
        music = source->channels[1];
        server->setDataSource(source.get());
    }

    // QColor::name() gives the #RRGGBB form; lowercased, it is compared with the answer's bgColor,
    // so the expectation follows whatever colour the channel has.
    static std::string Color(const InputMixerViewModel& channel)
    {
        return channel.color().name().toLower().toStdString();
    }
    // The expected getAllChannelInfo result: the microphone channel, then the music channel, with
    // keys in alphabetical order. Ids and names pass through Json, so quotes or backslashes in
    // them still match the server's escaping. The numbers are the read state the two channels were
    // filled with; music is the unavailable, unlinked one.
    std::string ChannelsText() const
    {
        return "[{\"bgColor\":\"" + Color(*mic) +
               "\",\"deltaLinked\":-15,\"iconData\":\"\",\"inputType\":1,\"isAvailable\":true,"
               "\"isLinked\":true,\"isLocalInMuted\":true,\"isStreamInMuted\":false,\"localVolumeIn\":75,\"mixId\":\"" +
               Json(InputIdOf(*mic)) + "\",\"mixerName\":\"" + Json(mic->name().toStdString()) +
               "\",\"streamVolumeIn\":60},{\"bgColor\":\"" + Color(*music) +
               "\",\"deltaLinked\":0,"
               "\"iconData\":\"\",\"inputType\":3,\"isAvailable\":false,\"isLinked\":false,\"isLocalInMuted\":false,"
               "\"isStreamInMuted\":false,\"localVolumeIn\":0,\"mixId\":\"" +
               Json(InputIdOf(*music)) + "\",\"mixerName\":\"" + Json(music->name().toStdString()) +
               "\",\"streamVolumeIn\":100}]";
    }

    std::shared_ptr<InputMixerViewModel> mic;
    std::shared_ptr<InputMixerViewModel> music;
};

TEST_F(WebsocketDispatcherReads, EveryReadMethodAnswersItsExactText)
{
    // An empty id would make the mixId fields in ChannelsText match even an answer that carried no
    // id, so it is ruled out first.
    ASSERT_FALSE(InputIdOf(*mic).empty());
    struct Case
    {
        std::string method;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"getMicrophoneState", "{\"isMicrophoneConnected\":true}"},
        {"getAllChannelInfo", ChannelsText()},
        {"getMonitoringState",
         "{\"isLocalOutMuted\":true,\"isStreamOutMuted\":false,\"localVolumeOut\":35,\"streamVolumeOut\":64}"},
        {"getSwitchState", "{\"switchState\":\"LocalMix\"}"},
        {"getMicrophoneSettings", "{\"isMicrophoneClipguardOn\":false,\"isMicrophoneLowcutOn\":true,"
                                  "\"microphoneBalance\":25,\"microphoneGain\":70,\"microphoneOutputVolume\":40}"},
    };
    // Ids count up from 1, one per case, so each answer must echo the id of its own request; a
    // mixed-up answer fails on id as well as on result.
    int id = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(Exchange(Request(c.method, id)),
                  Texts{"{\"id\":" + std::to_string(id) + ",\"jsonrpc\":\"2.0\",\"result\":" + c.result + "}"});
        ++id;
    }
}

TEST_F(WebsocketDispatcherReads, ApplicationInfoNamesTheProgramAndItsVersion)
{
    const Texts answers = Exchange(Request("getApplicationInfo", 5));
    ASSERT_EQ(answers.size(), 1u);
    // The version is read from the helper at run time, so the test holds for whatever version text
    // the build has.
    const std::string version = ZRMXCoreCodeHelper::instance()->getFormattedSoftwareVersion().toStdString();
    EXPECT_EQ(answers[0], "{\"id\":5,\"jsonrpc\":\"2.0\",\"result\":{\"appId\":\"zrmx\",\"appName\":\"Tervane Mixora\","
                          "\"build\":1,\"interfaceRevision\":1,\"version\":\"" +
                              version + "\"}}");
}

// Expected order: the microphone's headphones first, then the render devices sorted by name, with
// the stream output left out. monitorMix itself is the selection's current output, here only a
// name set by the test.
TEST_F(WebsocketDispatcherReads, OutputListHasTheMicrophoneFirstThenTheDevicesByNameAndNoStreamOutput)
{
    // Two more render devices, added in the reverse of their names' order.
    for (const char* name : {"Zeta Speakers", "Alpha Speakers"})
    {
        // Each device is listed as its description plus interface in parentheses, e.g. "Alpha
        // Speakers (Sim Audio)", as the finds below expect.
        mixora::sim::EndpointConfig config;
        config.flow = eRender;
        config.deviceDescription = name;
        config.interfaceName = "Sim Audio";
        ASSERT_FALSE(mixora::sim::AddEndpoint(config).empty());
    }
    Update();
    ZRMX_Settings::ZRMXOutputSelector current;
    current.SetName("Current Device");
    source->selection->setSelectedOutput(current);
    // The engine's own list, unfiltered by type, is the reference the expected answer is built
    // from.
    std::vector<ZRMX_Settings::ZRMXOutputSelector> outputs =
        engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string());
    std::vector<std::string> headphones;
    std::vector<std::string> devices;
    bool streamOutputSeen = false;
    for (const auto& output : outputs)
    {
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone)
            headphones.push_back(output.GetName());
        else if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            devices.push_back(output.GetName());
        else if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeStream)
            streamOutputSeen = true;
    }
    // The simulated machine has the microphone's headphones, a stream
    // output and at least two render devices.
    ASSERT_EQ(headphones.size(), 1u);
    // Three or more: the two added here plus at least one the machine already had.
    ASSERT_GE(devices.size(), 3u);
    ASSERT_TRUE(streamOutputSeen);
    // Sorted here, so the answer matches only if the server sorts by name too. Alpha before Zeta
    // shows the sort undid the order they were added in.
    std::sort(devices.begin(), devices.end());
    const auto alpha = std::find(devices.begin(), devices.end(), "Alpha Speakers (Sim Audio)");
    ASSERT_NE(alpha, devices.end());
    ASSERT_LT(alpha, std::find(devices.begin(), devices.end(), "Zeta Speakers (Sim Audio)"));
    std::string list = "{\"monitorMix\":\"" + Json(headphones[0]) + "\"}";
    for (const std::string& name : devices)
        list += ",{\"monitorMix\":\"" + Json(name) + "\"}";
    EXPECT_EQ(Exchange(Request("getMonitorMixOutputList", 9)),
              Texts{"{\"id\":9,\"jsonrpc\":\"2.0\",\"result\":{\"monitorMix\":\"Current Device\",\"monitorMixList\":[" +
                    list + "]}}"});
}

// Each text fails in its own way: empty, cut off, an id that overflows a double (1e400), not JSON,
// a numeric, missing or wrong jsonrpc version, a batch array, a method in the wrong case, an
// unknown method, no method, and a bare JSON string. Exchange returns what came before the
// marker's answer, so empty means the server sent nothing for that text.
TEST_F(WebsocketDispatcherReads, BadRequestsGetNoAnswerAndTheNextIsAnswered)
{
    const std::vector<std::string> bad = {
        "",
        "{\"jsonrpc\":\"2.0\",\"method\":\"getSwitchState\",\"id\":",
        "{\"jsonrpc\":\"2.0\",\"method\":\"getSwitchState\",\"id\":1e400}",
        "not json",
        "{\"jsonrpc\":2.0,\"method\":\"getSwitchState\",\"id\":1}",
        "{\"jsonrpc\":2,\"method\":\"getSwitchState\",\"id\":1}",
        "{\"method\":\"getSwitchState\",\"id\":1}",
        "{\"jsonrpc\":\"2.1\",\"method\":\"getSwitchState\",\"id\":1}",
        "[{\"jsonrpc\":\"2.0\",\"method\":\"getSwitchState\",\"id\":1}]",
        "{\"jsonrpc\":\"2.0\",\"method\":\"GetSwitchState\",\"id\":1}",
        "{\"jsonrpc\":\"2.0\",\"method\":\"doSomething\",\"id\":1}",
        "{\"jsonrpc\":\"2.0\",\"id\":1}",
        "\"2.0\"",
    };
    for (const std::string& request : bad)
    {
        SCOPED_TRACE(request);
        EXPECT_TRUE(Exchange(request).empty());
    }
    // After all thirteen failures the connection is still served: a later valid request gets its
    // normal answer.
    EXPECT_EQ(Exchange(Request("getSwitchState", 3)),
              Texts{"{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}"});
}

// The string id "7" reads as 0, and the answer carries id 0. "50" and "true" read as 0 and false,
// the number 1 for a mute reads as false, and only the well-typed 80 comes through unchanged.
TEST_F(WebsocketDispatcherReads, MistypedParametersAreReadAsDefaultsAndApplied)
{
    // Strings for numbers and flags: the volumes read 0 and the mutes
    // false, and a set request applies them all.
    EXPECT_EQ(Exchange("{\"jsonrpc\":\"2.0\",\"method\":\"setOutputMixer\",\"id\":\"7\",\"params\":{"
                       "\"localVolumeOut\":\"50\",\"isLocalOutMuted\":\"true\",\"streamVolumeOut\":80,"
                       "\"isStreamOutMuted\":1}}"),
              Texts{"{\"id\":0,\"jsonrpc\":\"2.0\",\"result\":{\"isLocalOutMuted\":false,\"isStreamOutMuted\":false,"
                    "\"localVolumeOut\":0,\"streamVolumeOut\":80}}"});
}

TEST_F(WebsocketDispatcherReads, UnknownMethodsAreLoggedByNameOnlyWhileAMicrophoneIsConnected)
{
    // Captures application log lines; debug output on the server's channel is switched on so the
    // not-implemented message gets written.
    mixora::test::AppLogCapture log;
    const int channel = ZonLog_RegisterChannel("ZRMXWebsocketServerEventManager");
    ZonLog_SetLevelEnabled(channel, ZON_LOG_DBG, true);
    // The method name holds printf directives; the log must show them as literal text in exactly
    // one line.
    const std::string unknown = "{\"jsonrpc\":\"2.0\",\"method\":\"%n%s-probe\",\"id\":1}";
    EXPECT_TRUE(Exchange(unknown).empty());
    EXPECT_EQ(log.LinesWith("Requested method %n%s-probe is not implemented.").size(), 1u);
    // A 1.0 version gets no answer and one fixed log message naming the server.
    EXPECT_TRUE(Exchange("{\"jsonrpc\":\"1.0\",\"method\":\"getSwitchState\",\"id\":1}").empty());
    EXPECT_EQ(log.LinesWith("ZRMXWebsocketServerEventManager: Invalid JSONrpc Version.").size(), 1u);
    // The text of a request that cannot be read is not written out.
    EXPECT_TRUE(Exchange("{\"secret-text\":").empty());
    EXPECT_TRUE(log.LinesWith("secret-text").empty());

    // Without a microphone, the same unknown method leaves no log line, and the settings read and
    // the output set go unanswered.
    Unplug();
    ASSERT_FALSE(engine()->IsMicrophoneConnected());
    log.Clear();
    // Enabled again after Clear, so an empty result below means no line was written, not that
    // debug output was off.
    ZonLog_SetLevelEnabled(channel, ZON_LOG_DBG, true);
    EXPECT_TRUE(Exchange({unknown, Request("getMicrophoneSettings", 2), Request("setOutputMixer", 3)}).empty());
    EXPECT_TRUE(log.LinesWith("is not implemented").empty());
    // The first group is answered without a microphone.
    EXPECT_EQ(Exchange(Request("getMicrophoneState", 4)),
              Texts{"{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":{\"isMicrophoneConnected\":false}}"});
    // The engine is started once for the whole suite, so the microphone is plugged back in for the
    // tests that follow.
    Plug();
}

TEST_F(WebsocketDispatcherReads, MissingViewModelsLeaveTheirMethodsUnanswered)
{
    // bare loses its two outputs, microphone settings and selection; the six methods below that
    // use them send nothing.
    TestDataSource bare;
    bare.localOutput.reset();
    bare.streamOutput.reset();
    bare.microphone.reset();
    bare.selection.reset();
    server->setDataSource(&bare);
    EXPECT_TRUE(Exchange({Request("getMonitoringState", 1), Request("getMonitorMixOutputList", 2),
                          Request("getMicrophoneSettings", 3), Request("setMicrophoneSettings", 4),
                          Request("setOutputMixer", 5), Request("setMonitorMixOutput", 6)})
                    .empty());
    // The fixture's source still holds the 35 it was filled with, so the set request reached
    // neither source.
    EXPECT_EQ(source->localOutput->volume(), 35);
    // bare was never filled, so getAllChannelInfo answers with an empty list instead of staying
    // silent.
    EXPECT_EQ(Exchange(Request("getAllChannelInfo", 7)), Texts{"{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":[]}"});
}

class WebsocketDispatcherWithoutSource : public DispatcherFixture
{
};

// With no data source, the microphone state, the switch state and getAllChannelInfo answer from
// defaults. switchMonitoring answers LocalMix although StreamMix was asked for. The monitoring,
// settings and input-mixer requests get nothing, and the four answers arrive in request order.
TEST_F(WebsocketDispatcherWithoutSource, FiveMethodsAnswerBeforeADataSourceIsSet)
{
    EXPECT_EQ(Exchange({Request("getMicrophoneState", 1), Request("getSwitchState", 2),
                        Request("switchMonitoring", 3, "{\"switchState\":\"StreamMix\"}"),
                        Request("getAllChannelInfo", 4), Request("getMonitoringState", 5),
                        Request("getMicrophoneSettings", 6), Request("setInputMixer", 7, "{\"mixId\":\"\"}")}),
              (Texts{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"isMicrophoneConnected\":true}}",
                     "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}",
                     "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}",
                     "{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":[]}"}));
}

// After stop, the server is silenced and the client dropped. Later source changes and a request
// passed straight to processRequest must go through without a connection, and a second stop leaves
// the server not listening.
TEST_F(WebsocketDispatcherWithoutSource, NothingIsSentOnceStoppedAndStopRunsTwice)
{
    server->setDataSource(source.get());
    server->stop();
    EXPECT_TRUE(server->isSilenced());
    EXPECT_TRUE(client->waitForDisconnect());
    source->addChannel("Mixora SFX");
    source->localOutput->setVolume(5);
    server->processRequest(Request("getSwitchState", 1));
    server->stop();
    EXPECT_FALSE(server->isListening());
}

} // namespace
