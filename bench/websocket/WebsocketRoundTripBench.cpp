// Round trips through the control server's transport against a bare echo
// QWebSocketServer on a thread of its own, with the same client in the same
// run; and the GUI thread's 16 ms probe during a sweep of texts, with and
// without a client that stopped reading.
//
//   build/bench/websocket/bench_websocket_roundtrip
//
// The servers, the view models and the engine live on the main thread, the
// GUI thread of the program (the mixer's configuration service insists on
// it), which runs the application's event loop; the benchmarks and their
// blocking clients run on a thread of their own.
//
// BM_RoundTrip alternates one request to the echo server and one to the
// transport (received on its thread, handled on the GUI thread, sent from
// its thread again) and reports both medians and 99th percentiles and their
// ratios. The request is a getSwitchState text; the transport's test
// subclass answers with the text itself, so only the transport is measured.
// BM_DispatcherRoundTrip/<method> does the same with the control server
// itself answering "getSwitchState" (method:0) and "setInputMixer"
// (method:1) from a data source of the tests, on the real engine and the
// simulated machine with a microphone.
// BM_GuiProbeDuringSweep/<stalled> reports how late the probe's ticks came
// while two readers and, with stalled:1, a client that never reads receive
// a sweep of 16 KiB texts every 4 ms.
// BM_Broadcast/listeners:<n>/busy:<b> measures the fan-out: the control
// server answering "getSwitchState" to one requester while <n> other clients
// only listen (busy:0), or 50 clients of which 5 send 40 requests at once
// each (busy:1), beside a bare QWebSocketServer on its own thread that sends
// every text it receives to all its clients, with the same clients in the
// same run. It reports the medians, 99th percentiles and slowest answers of
// both and their ratios, and (all_) the 99th percentile and the slowest of
// the time until every listener had a round's texts. A round ends only
// then, so that each server meets the next request with its broadcast
// done, whatever the other server's round took.

#include "BenchBlockingClient.h"
#include "BenchGuiThreadMain.h"
#include "ZRMXWebsocketServer.h"
#include "ZRMXWebsocketServerEventManager.h"

#include "support/SimulatedMachine.h"
#include "support/TestDataSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

const std::string kRequest = R"({"jsonrpc":"2.0","method":"getSwitchState","id":17})";

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// A loopback port that is free now.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The transport answering every text with itself.
class EchoTransport : public ZRMXWebsocketServer
{
public:
    void setDataSource(ZRMXWebSocketDatasourceBase*) override {}
    void processTextMessage(const QString& message) override { sendJSONrpc(message); }
};

using mixora::bench::RunOnTheGuiThread;

// A thread with an event loop, ended when the object goes.
struct LoopThread
{
    LoopThread()
    {
        context.moveToThread(&thread);
        thread.start();
    }
    ~LoopThread()
    {
        thread.quit();
        thread.wait();
    }
    QThread thread;
    // Deleted after the thread has ended.
    QObject context;
};

// Runs a function on the thread and waits for it.
void RunOn(LoopThread& loop, const std::function<void()>& job)
{
    QMetaObject::invokeMethod(&loop.context, job, Qt::BlockingQueuedConnection);
}

// The transport, owned by the GUI thread.
struct TransportUnderTest
{
    TransportUnderTest()
    {
        RunOnTheGuiThread(
            [this]
            {
                transport = new EchoTransport;
                const int port = FreePort();
                transport->init(port, port);
            });
        waitUntil([this] { return transport->isListening(); });
        port = transport->listeningPort();
    }
    ~TransportUnderTest()
    {
        RunOnTheGuiThread([this] { delete transport; });
    }
    static void waitUntil(const std::function<bool()>& done)
    {
        while (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EchoTransport* transport = nullptr;
    int port = 0;
};

// A bare echo QWebSocketServer on its own thread: the yardstick.
struct EchoServer
{
    EchoServer()
    {
        RunOn(loop,
              [this]
              {
                  server = new QWebSocketServer(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
                  server->listen(QHostAddress::LocalHost, 0);
                  QObject::connect(
                      server, &QWebSocketServer::newConnection, server,
                      [this]
                      {
                          while (QWebSocket* socket = server->nextPendingConnection())
                          {
                              QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                               [socket](const QString& text) { socket->sendTextMessage(text); });
                              QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
                              sockets.push_back(socket);
                          }
                      });
                  port = server->serverPort();
              });
    }
    ~EchoServer()
    {
        RunOn(loop,
              [this]
              {
                  server->close();
                  delete server;
              });
    }
    LoopThread loop;
    QWebSocketServer* server = nullptr;
    std::vector<QWebSocket*> sockets;
    int port = 0;
};

double RoundTripUs(BlockingClient& client, std::string& answer)
{
    const Clock::time_point sent = Clock::now();
    client.sendText(kRequest);
    client.readFrame(answer);
    return std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
}

void BM_RoundTrip(benchmark::State& state)
{
    TransportUnderTest transport;
    EchoServer echo;
    BlockingClient toTransport(transport.port);
    BlockingClient toEcho(echo.port);
    if (!toTransport.isOpen() || !toEcho.isOpen())
    {
        state.SkipWithError("no connection");
        return;
    }
    std::string answer;
    for (int i = 0; i < 200; ++i) // warm-up
    {
        RoundTripUs(toEcho, answer);
        RoundTripUs(toTransport, answer);
    }
    std::vector<double> echoUs;
    std::vector<double> transportUs;
    for (auto _ : state)
    {
        echoUs.push_back(RoundTripUs(toEcho, answer));
        transportUs.push_back(RoundTripUs(toTransport, answer));
        if (answer != kRequest)
        {
            state.SkipWithError("wrong answer");
            return;
        }
    }
    const double echo50 = Percentile(echoUs, 0.5);
    const double echo99 = Percentile(echoUs, 0.99);
    const double transport50 = Percentile(transportUs, 0.5);
    const double transport99 = Percentile(transportUs, 0.99);
    state.counters["echo_p50_us"] = echo50;
    state.counters["echo_p99_us"] = echo99;
    state.counters["transport_p50_us"] = transport50;
    state.counters["transport_p99_us"] = transport99;
    state.counters["p50_ratio"] = echo50 > 0 ? transport50 / echo50 : 0;
    state.counters["p99_ratio"] = echo99 > 0 ? transport99 / echo99 : 0;
}
BENCHMARK(BM_RoundTrip)->Iterations(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The control server with a test data source of one channel, owned by the
// GUI thread, as the view models and the engine are.
struct DispatcherUnderTest
{
    DispatcherUnderTest()
    {
        RunOnTheGuiThread(
            [this]
            {
                source = new dispatchertest::TestDataSource;
                channel = source->addChannel("Mixora Game");
                server = new ZRMXWebsocketServerEventManager;
                server->setDataSource(source);
                const int freePort = FreePort();
                server->init(freePort, freePort);
            });
        TransportUnderTest::waitUntil([this] { return server->isListening(); });
        port = server->listeningPort();
    }
    ~DispatcherUnderTest()
    {
        RunOnTheGuiThread(
            [this]
            {
                delete server;
                channel.reset();
                delete source;
            });
    }
    dispatchertest::TestDataSource* source = nullptr;
    std::shared_ptr<InputMixerViewModel> channel;
    ZRMXWebsocketServerEventManager* server = nullptr;
    int port = 0;
};

double RoundTripUs(BlockingClient& client, const std::string& request, std::string& answer)
{
    const Clock::time_point sent = Clock::now();
    client.sendText(request);
    client.readFrame(answer);
    return std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
}

void BM_DispatcherRoundTrip(benchmark::State& state)
{
    bool started = false;
    RunOnTheGuiThread([&started] { started = dispatchertest::StartSimulatedMachine(); });
    if (!started)
    {
        state.SkipWithError("the simulated machine could not be set up");
        return;
    }
    DispatcherUnderTest dispatcher;
    EchoServer echo;
    BlockingClient toDispatcher(dispatcher.port);
    BlockingClient toEcho(echo.port);
    if (!toDispatcher.isOpen() || !toEcho.isOpen())
    {
        state.SkipWithError("no connection");
        return;
    }
    const std::string request =
        state.range(0) == 0 ? kRequest
                            : R"({"jsonrpc":"2.0","method":"setInputMixer","id":18,"params":{"mixId":")" +
                                  dispatchertest::InputIdOf(*dispatcher.channel) +
                                  R"(","slider":"local","localVolumeIn":40,"streamVolumeIn":60,"isLocalInMuted":false,)"
                                  R"("isStreamInMuted":false,"isLinked":false}})";
    const std::string expectedId = state.range(0) == 0 ? "\"id\":17" : "\"id\":18";
    std::string answer;
    for (int i = 0; i < 200; ++i) // warm-up
    {
        RoundTripUs(toEcho, request, answer);
        RoundTripUs(toDispatcher, request, answer);
    }
    std::vector<double> echoUs;
    std::vector<double> dispatcherUs;
    for (auto _ : state)
    {
        echoUs.push_back(RoundTripUs(toEcho, request, answer));
        dispatcherUs.push_back(RoundTripUs(toDispatcher, request, answer));
        if (answer.find(expectedId) == std::string::npos)
        {
            state.SkipWithError("wrong answer");
            return;
        }
    }
    const double echo50 = Percentile(echoUs, 0.5);
    const double echo99 = Percentile(echoUs, 0.99);
    const double dispatcher50 = Percentile(dispatcherUs, 0.5);
    const double dispatcher99 = Percentile(dispatcherUs, 0.99);
    state.counters["echo_p50_us"] = echo50;
    state.counters["echo_p99_us"] = echo99;
    state.counters["server_p50_us"] = dispatcher50;
    state.counters["server_p99_us"] = dispatcher99;
    state.counters["p50_ratio"] = echo50 > 0 ? dispatcher50 / echo50 : 0;
    state.counters["p99_ratio"] = echo99 > 0 ? dispatcher99 / echo99 : 0;
}
BENCHMARK(BM_DispatcherRoundTrip)
    ->ArgName("method")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The id of a JSON-RPC text ("id":<n>), -1 when it has none.
long long IdOf(const std::string& text)
{
    const size_t at = text.find("\"id\":");
    if (at == std::string::npos)
        return -1;
    return std::strtoll(text.c_str() + at + 5, nullptr, 10);
}

std::string SwitchStateRequest(long long id)
{
    return R"({"jsonrpc":"2.0","method":"getSwitchState","id":)" + std::to_string(id) + "}";
}

// A bare QWebSocketServer on its own thread that sends every text it
// receives to all its clients: the yardstick of the fan-out.
struct BroadcastServer
{
    BroadcastServer()
    {
        RunOn(loop,
              [this]
              {
                  server = new QWebSocketServer(QStringLiteral("broadcast"), QWebSocketServer::NonSecureMode);
                  server->listen(QHostAddress::LocalHost, 0);
                  QObject::connect(server, &QWebSocketServer::newConnection, server,
                                   [this]
                                   {
                                       while (QWebSocket* socket = server->nextPendingConnection())
                                       {
                                           QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                                            [this](const QString& text)
                                                            {
                                                                for (QWebSocket* client : sockets)
                                                                    client->sendTextMessage(text);
                                                            });
                                           sockets.push_back(socket);
                                           ++clients;
                                       }
                                   });
                  port = server->serverPort();
              });
    }
    ~BroadcastServer()
    {
        RunOn(loop,
              [this]
              {
                  server->close();
                  qDeleteAll(sockets);
                  delete server;
              });
    }
    LoopThread loop;
    QWebSocketServer* server = nullptr;
    std::vector<QWebSocket*> sockets;
    std::atomic<int> clients{0};
    int port = 0;
};

// Clients of one server: each reads on a thread of its own, the listeners
// only drain and count, the others collect the times at which their answers
// came.
class ClientFleet
{
public:
    ClientFleet(int port, int count)
    {
        for (int i = 0; i < count; ++i)
            mClients.push_back(std::make_unique<BlockingClient>(port));
    }
    ~ClientFleet()
    {
        for (auto& client : mClients)
            client->shutdown();
        for (auto& thread : mListeners)
            thread.join();
    }
    ClientFleet(const ClientFleet&) = delete;
    ClientFleet& operator=(const ClientFleet&) = delete;

    bool isOpen() const
    {
        return std::all_of(mClients.begin(), mClients.end(), [](const auto& client) { return client->isOpen(); });
    }
    BlockingClient& client(size_t index) { return *mClients[index]; }
    size_t size() const { return mClients.size(); }
    size_t listenerCount() const { return mListeners.size(); }
    // Drains the clients from `first` on, on threads of their own.
    void listenFrom(size_t first)
    {
        for (size_t i = first; i < mClients.size(); ++i)
            mListeners.emplace_back(
                [this, client = mClients[i].get()]
                {
                    std::string payload;
                    while (client->readFrame(payload))
                    {
                        if (++mListened < mAwaited.load())
                            continue;
                        std::lock_guard<std::mutex> lock(mMutex);
                        if (mLastArrival == Clock::time_point())
                            mLastArrival = Clock::now();
                        mArrived.notify_all();
                    }
                });
    }
    // The listeners are to receive `frames` more frames in all.
    void expect(long long frames)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLastArrival = Clock::time_point();
        mAwaited = mListened.load() + frames;
    }
    // Waits until the listeners have all the frames expected; the time at
    // which the last one came, or no time when a connection ended first.
    Clock::time_point lastArrival()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mArrived.wait_for(lock, std::chrono::seconds(10), [this] { return mLastArrival != Clock::time_point(); });
        return mLastArrival;
    }

private:
    std::vector<std::unique_ptr<BlockingClient>> mClients;
    std::vector<std::thread> mListeners;
    std::atomic<long long> mListened{0};
    std::atomic<long long> mAwaited{std::numeric_limits<long long>::max()};
    std::mutex mMutex;
    std::condition_variable mArrived;
    Clock::time_point mLastArrival;
};

// Sends `count` requests at once and reads until their answers have come;
// the microseconds from the send to each answer, appended to `times`. False
// when the connection ended first.
bool Burst(BlockingClient& client, long long firstId, int count, std::vector<double>& times)
{
    std::string all;
    for (int k = 0; k < count; ++k)
    {
        const std::string request = SwitchStateRequest(firstId + k);
        // One write for the whole burst: the frames of sendText, gathered.
        std::string frame;
        frame.push_back(static_cast<char>(0x81));
        frame.push_back(static_cast<char>(0x80 | request.size()));
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (size_t i = 0; i < request.size(); ++i)
            frame.push_back(static_cast<char>(request[i] ^ mask[i % 4]));
        all += frame;
    }
    const Clock::time_point sent = Clock::now();
    client.sendRaw(all);
    int answered = 0;
    std::string payload;
    while (answered < count)
    {
        if (!client.readFrame(payload))
            return false;
        const long long id = IdOf(payload);
        if (id >= firstId && id < firstId + count)
        {
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            ++answered;
        }
    }
    return true;
}

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

Figures FiguresOf(const std::vector<double>& times)
{
    Figures figures;
    figures.p50 = Percentile(times, 0.5);
    figures.p99 = Percentile(times, 0.99);
    figures.max = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    return figures;
}

// The figures of the server and of the bare server as counters
// "server_<infix><figure>_us" and "bare_<infix><figure>_us", and their ratios
// "<infix><figure>_ratio": the 99th percentile and the slowest, and with
// `withMedian` the median too.
void ReportAgainstBare(benchmark::State& state, const std::string& infix, const Figures& server,
                       const Figures& reference, bool withMedian)
{
    const auto report = [&](const char* figure, double serverValue, double referenceValue)
    {
        state.counters["server_" + infix + figure + "_us"] = serverValue;
        state.counters["bare_" + infix + figure + "_us"] = referenceValue;
        state.counters[infix + figure + "_ratio"] = referenceValue > 0 ? serverValue / referenceValue : 0;
    };
    if (withMedian)
        report("p50", server.p50, reference.p50);
    report("p99", server.p99, reference.p99);
    report("max", server.max, reference.max);
}

void BM_Broadcast(benchmark::State& state)
{
    const int listeners = static_cast<int>(state.range(0));
    const bool busy = state.range(1) != 0;
    // Busy: 50 clients, the first 5 each send 40 requests at once.
    constexpr int kBusyClients = 50;
    constexpr int kBusySenders = 5;
    constexpr int kBurst = 40;
    const int clients = busy ? kBusyClients : listeners + 1;
    const size_t senders = busy ? kBusySenders : 1;

    bool started = false;
    RunOnTheGuiThread([&started] { started = dispatchertest::StartSimulatedMachine(); });
    if (!started)
    {
        state.SkipWithError("the simulated machine could not be set up");
        return;
    }
    DispatcherUnderTest dispatcher;
    BroadcastServer bare;
    ClientFleet toServer(dispatcher.port, clients);
    ClientFleet toBare(bare.port, clients);
    if (!toServer.isOpen() || !toBare.isOpen())
    {
        state.SkipWithError("no connection");
        return;
    }
    TransportUnderTest::waitUntil(
        [&] { return dispatcher.server->clientCount() == clients && bare.clients.load() == clients; });
    toServer.listenFrom(senders);
    toBare.listenFrom(senders);

    long long nextId = 1;
    // One round: every sender sends its requests at once (busy), or the one
    // requester sends one; the times of all answers at their senders, and
    // the time until the last listener had them all. The round ends there,
    // so that the next one meets a server that has finished its broadcast.
    auto round = [&](ClientFleet& fleet, std::vector<double>& times, std::vector<double>& everyone)
    {
        const int perSender = busy ? kBurst : 1;
        std::vector<std::vector<double>> own(senders);
        std::vector<std::thread> threads;
        std::atomic<bool> ok{true};
        const long long first = nextId;
        nextId += static_cast<long long>(senders) * perSender;
        fleet.expect(static_cast<long long>(fleet.listenerCount()) * static_cast<long long>(senders) * perSender);
        const Clock::time_point start = Clock::now();
        for (size_t s = 0; s < senders; ++s)
        {
            auto job = [&, s]
            {
                if (!Burst(fleet.client(s), first + static_cast<long long>(s) * perSender, perSender, own[s]))
                    ok = false;
            };
            if (senders == 1)
                job();
            else
                threads.emplace_back(job);
        }
        for (auto& thread : threads)
            thread.join();
        for (const auto& part : own)
            times.insert(times.end(), part.begin(), part.end());
        const Clock::time_point last = fleet.lastArrival();
        if (last == Clock::time_point())
            return false;
        everyone.push_back(std::chrono::duration<double, std::micro>(last - start).count());
        return ok.load();
    };

    std::vector<double> warmUp;
    for (int i = 0; i < (busy ? 3 : 100); ++i)
        if (!round(toBare, warmUp, warmUp) || !round(toServer, warmUp, warmUp))
        {
            state.SkipWithError("a connection ended");
            return;
        }
    std::vector<double> serverUs;
    std::vector<double> bareUs;
    std::vector<double> serverAllUs;
    std::vector<double> bareAllUs;
    for (auto _ : state)
    {
        if (!round(toBare, bareUs, bareAllUs) || !round(toServer, serverUs, serverAllUs))
        {
            state.SkipWithError("a connection ended");
            return;
        }
    }
    ReportAgainstBare(state, "", FiguresOf(serverUs), FiguresOf(bareUs), true);
    ReportAgainstBare(state, "all_", FiguresOf(serverAllUs), FiguresOf(bareAllUs), false);
}
BENCHMARK(BM_Broadcast)
    ->ArgNames({"listeners", "busy"})
    ->Args({1, 0})
    ->Args({49, 0})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// 50 clients, 5 of them sending: each round is 200 answers to everyone.
BENCHMARK(BM_Broadcast)
    ->ArgNames({"listeners", "busy"})
    ->Args({45, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GuiProbeDuringSweep(benchmark::State& state)
{
    const bool withStalled = state.range(0) != 0;
    TransportUnderTest transport;
    std::atomic<bool> reading{true};
    std::vector<std::unique_ptr<BlockingClient>> readers;
    std::vector<std::thread> readerThreads;
    for (int i = 0; i < 2; ++i)
        readers.push_back(std::make_unique<BlockingClient>(transport.port));
    std::unique_ptr<BlockingClient> stalled;
    if (withStalled)
        stalled = std::make_unique<BlockingClient>(transport.port, 4096);
    const int clients = withStalled ? 3 : 2;
    TransportUnderTest::waitUntil([&] { return transport.transport->clientCount() == clients; });
    for (auto& reader : readers)
        readerThreads.emplace_back(
            [&reading, client = reader.get()]
            {
                std::string payload;
                while (reading && client->readFrame(payload))
                {
                }
            });

    std::vector<double> latenessUs;
    for (auto _ : state)
    {
        latenessUs.clear();
        // The sweep and the probe both run on the GUI thread.
        RunOnTheGuiThread(
            [&]
            {
                const QString text(16 * 1024, QLatin1Char('s'));
                QTimer sweep;
                sweep.setTimerType(Qt::PreciseTimer);
                QObject::connect(&sweep, &QTimer::timeout, [&] { transport.transport->sendJSONrpc(text); });
                sweep.start(4);
                QTimer probe;
                probe.setTimerType(Qt::PreciseTimer);
                QElapsedTimer clock;
                clock.start();
                qint64 last = -1;
                QEventLoop loop;
                QObject::connect(&probe, &QTimer::timeout,
                                 [&]
                                 {
                                     const qint64 now = clock.nsecsElapsed();
                                     if (last >= 0)
                                         latenessUs.push_back(
                                             std::max(0.0, static_cast<double>(now - last) / 1000.0 - 16000.0));
                                     last = now;
                                     if (latenessUs.size() >= 300)
                                         loop.quit();
                                 });
                probe.start(16);
                loop.exec();
            });
    }
    state.counters["probe_late_p50_us"] = Percentile(latenessUs, 0.5);
    state.counters["probe_late_p99_us"] = Percentile(latenessUs, 0.99);
    state.counters["probe_late_max_us"] =
        latenessUs.empty() ? 0 : *std::max_element(latenessUs.begin(), latenessUs.end());
    state.counters["clients_after"] = transport.transport->clientCount();

    reading = false;
    RunOnTheGuiThread([&] { transport.transport->stop(); });
    for (auto& thread : readerThreads)
        thread.join();
}
BENCHMARK(BM_GuiProbeDuringSweep)->ArgName("stalled")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return mixora::bench::RunBenchmarksBesideTheEventLoop(argc, argv);
}
