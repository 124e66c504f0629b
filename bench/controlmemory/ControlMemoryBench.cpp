// Heap growth of the control server while a controller moves a channel's
// faders: 100,000 "setInputMixer" requests, one after the other (each sent
// when the answer to the one before has come), through the transport, the
// request dispatcher, the program's view models over real models, the
// mixer configuration service and the engine's mixer down to the driver's
// DSP mixer on the simulated machine with a microphone. The reference is the
// same number of "getSwitchState" requests over the same connection, which
// change nothing below the dispatcher. With strip:1 the channel's view
// model drives a shown channel strip, as in the window.
//
//   build/bench/controlmemory/bench_controlmemory
//
// Heap in use is the C library's count (mallinfo2: bytes in use in every
// arena plus those in mapped blocks), taken on the GUI thread between two
// requests, when neither thread of the server has anything left to do. Each
// measured run follows a warm-up of the same request, so that what is made
// once (caches, registrations, buffers that reach their working size) is not
// counted: at least 2,000 requests, and on until the driver stand-in has
// received twice as many DSP messages as it keeps (it keeps the last 512 as
// they came, and a set's 16 bytes take less room than a meter poll's 232,
// so its store changes size with the mixture of requests and meter polls).
// The counters are the growth over each run of requests, in bytes and per
// request; what stays under a few kilobytes is allocator noise. Under
// AddressSanitizer the heap is not the C library's and nothing is counted.
//
// The servers, the view models and the engine live on the main thread, the
// GUI thread of the program (the mixer's configuration service insists on
// it), which runs the application's event loop; the benchmark and its
// blocking client run on a thread of their own.

#include "BenchBlockingClient.h"
#include "BenchDriverStandIn.h"
#include "BenchGuiThreadMain.h"
#include "BenchHeapInUse.h"
#include "InputMixerModel.h"
#include "InputMixerView.h"
#include "InputMixerViewModel.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXWebsocketServerEventManager.h"

#include "support/SimulatedMachine.h"
#include "support/TestDataSource.h"

#include <QTcpServer>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using mixora::bench::HeapInUse;
using mixora::bench::kHeapIsMeasured;
using mixora::bench::MicrophoneDevice;
using mixora::bench::RunOnTheGuiThread;

constexpr int kWarmUpRequests = 2000;
// The driver stand-in keeps the last 512 DSP messages it received.
constexpr uint32_t kWarmUpDspMessages = 2 * 512;

// A loopback port that is free now.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void WaitUntil(const std::function<bool()>& done)
{
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The control server with a test data source of one channel ("Mixora
// Game") on the configured mixer, with or without a channel strip, owned by
// the GUI thread, as the view models and the engine are.
struct ServerUnderTest
{
    explicit ServerUnderTest(bool withStrip)
    {
        RunOnTheGuiThread(
            [this, withStrip]
            {
                if (!ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout).Succeeded())
                    return;
                source = new dispatchertest::TestDataSource;
                channel = withStrip ? addChannelWithStrip() : source->addChannel("Mixora Game");
                if (!channel)
                    return;
                server = new ZRMXWebsocketServerEventManager;
                server->setDataSource(source);
                const int freePort = FreePort();
                server->init(freePort, freePort);
            });
        if (server == nullptr)
            return;
        WaitUntil([this] { return server->isListening(); });
        port = server->listeningPort();
    }
    ~ServerUnderTest()
    {
        RunOnTheGuiThread(
            [this]
            {
                delete server;
                channel.reset();
                delete source;
                delete strip;
            });
    }
    ServerUnderTest(const ServerUnderTest&) = delete;
    ServerUnderTest& operator=(const ServerUnderTest&) = delete;

    // The channel over a shown strip, as the window has it.
    std::shared_ptr<InputMixerViewModel> addChannelWithStrip()
    {
        for (const ZRMX_Settings::ZRMXInputSelector& input : ZRMXMixerConfigurationService::instance()->getInputs())
        {
            if (input.GetName().rfind("Mixora Game", 0) != 0)
                continue;
            strip = new InputMixerView;
            strip->show();
            auto model = std::make_shared<InputMixerModel>(input);
            auto viewModel = std::make_shared<InputMixerViewModel>(model, strip);
            source->channelModels.push_back(model);
            source->channels.push_back(viewModel);
            return viewModel;
        }
        return nullptr;
    }

    dispatchertest::TestDataSource* source = nullptr;
    InputMixerView* strip = nullptr;
    std::shared_ptr<InputMixerViewModel> channel;
    ZRMXWebsocketServerEventManager* server = nullptr;
    int port = 0;
};

// Builds the requests into one reused text.
class Requests
{
public:
    explicit Requests(std::string mixId) : mMixId(std::move(mixId)) {}

    // The n-th fader move: both faders of the unlinked channel change at
    // every request, the monitor fader up and the stream fader down.
    const std::string& set(int n)
    {
        const int local = n % 101;
        mText = R"({"jsonrpc":"2.0","method":"setInputMixer","id":18,"params":{"mixId":")";
        mText += mMixId;
        mText += R"(","slider":"local","localVolumeIn":)";
        mText += std::to_string(local);
        mText += R"(,"streamVolumeIn":)";
        mText += std::to_string(100 - local);
        mText += R"(,"isLocalInMuted":false,"isStreamInMuted":false,"isLinked":false}})";
        return mText;
    }
    const std::string& get()
    {
        mText = R"({"jsonrpc":"2.0","method":"getSwitchState","id":17})";
        return mText;
    }

private:
    std::string mMixId;
    std::string mText;
};

// Sends the requests one at a time, each after the answer to the one
// before (a notification that comes first is passed over); false when an
// answer did not come.
bool Run(BlockingClient& client, Requests& requests, bool set, int count, std::string& answer)
{
    const char* const expectedId = set ? "\"id\":18" : "\"id\":17";
    for (int n = 0; n < count; ++n)
    {
        client.sendText(set ? requests.set(n) : requests.get());
        int frames = 0;
        do
        {
            if (++frames > 16 || !client.readFrame(answer))
                return false;
        } while (answer.find(expectedId) == std::string::npos);
    }
    return true;
}

// The DSP messages the microphone's driver received so far.
uint32_t DspMessages()
{
    return mixora::test::MachineDriver().MXDRV_GetDspMessageCount(MicrophoneDevice());
}

// The warm-up of a run (see the file's comment); false when an answer did
// not come. Gives up waiting for the driver's messages after a minute.
bool WarmUp(BlockingClient& client, Requests& requests, bool set, std::string& answer)
{
    const uint32_t firstMessage = DspMessages();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int sent = 0;; sent += 100)
    {
        const bool turnedOver = DspMessages() - firstMessage >= kWarmUpDspMessages;
        if (sent >= kWarmUpRequests && (turnedOver || std::chrono::steady_clock::now() > deadline))
            return true;
        if (!Run(client, requests, set, 100, answer))
            return false;
    }
}

long long HeapOnGui()
{
    long long bytes = 0;
    RunOnTheGuiThread([&bytes] { bytes = HeapInUse(); });
    return bytes;
}

void BM_ControlRequestsHeapGrowth(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    bool started = false;
    RunOnTheGuiThread([&started] { started = dispatchertest::StartSimulatedMachine(); });
    if (!started)
    {
        state.SkipWithError("the simulated machine could not be set up");
        return;
    }
    ServerUnderTest under(state.range(1) != 0);
    if (under.port == 0)
    {
        state.SkipWithError("the mixer could not be configured or the server did not start");
        return;
    }
    BlockingClient client(under.port);
    if (!client.isOpen())
    {
        state.SkipWithError("no connection");
        return;
    }
    Requests requests(dispatchertest::InputIdOf(*under.channel));
    std::string answer;
    answer.reserve(4096);
    long long getGrowth = 0;
    long long setGrowth = 0;
    uint32_t setMessages = 0;
    for (auto _ : state)
    {
        if (!WarmUp(client, requests, false, answer))
        {
            state.SkipWithError("wrong answer during the warm-up");
            return;
        }
        const long long beforeGets = HeapOnGui();
        const bool gets = Run(client, requests, false, count, answer);
        const long long afterGets = HeapOnGui();
        if (!WarmUp(client, requests, true, answer))
        {
            state.SkipWithError("wrong answer during the warm-up");
            return;
        }
        const long long beforeSets = HeapOnGui();
        const uint32_t firstMessage = DspMessages();
        const bool sets = Run(client, requests, true, count, answer);
        const long long afterSets = HeapOnGui();
        setMessages = DspMessages() - firstMessage;
        if (!gets || !sets)
        {
            state.SkipWithError("wrong answer");
            return;
        }
        getGrowth = afterGets - beforeGets;
        setGrowth = afterSets - beforeSets;
    }
    state.counters["requests"] = count;
    state.counters["heap_measured"] = kHeapIsMeasured ? 1 : 0;
    state.counters["get_growth_bytes"] = static_cast<double>(getGrowth);
    state.counters["set_growth_bytes"] = static_cast<double>(setGrowth);
    state.counters["get_bytes_per_request"] = static_cast<double>(getGrowth) / count;
    state.counters["set_bytes_per_request"] = static_cast<double>(setGrowth) / count;
    // The driver's share of the set requests (with the meter polls meanwhile).
    state.counters["set_dsp_messages_per_request"] = static_cast<double>(setMessages) / count;
}
BENCHMARK(BM_ControlRequestsHeapGrowth)
    ->ArgNames({"requests", "strip"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return mixora::bench::RunBenchmarksBesideTheEventLoop(argc, argv);
}
