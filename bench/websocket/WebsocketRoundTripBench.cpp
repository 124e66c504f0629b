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
#include <cstring>
#include <functional>
#include <memory>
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

// Runs a function on the GUI thread (the main thread, in the application's
// event loop) and waits for it.
void RunOnGui(const std::function<void()>& job)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), job, Qt::BlockingQueuedConnection);
}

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
        RunOnGui(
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
        RunOnGui([this] { delete transport; });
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

// A blocking client of its own making, so that both servers meet exactly
// the same client code.
class BlockingClient
{
public:
    explicit BlockingClient(int port, int receiveBuffer = 0)
    {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const int one = 1;
        ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return;
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
                                    "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n";
        writeAll(request.data(), request.size());
        std::string head;
        char byte = 0;
        while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)
        {
            if (::recv(mFd, &byte, 1, 0) != 1)
                return;
            head.push_back(byte);
        }
        mOpen = head.rfind("HTTP/1.1 101", 0) == 0;
    }
    ~BlockingClient() { ::close(mFd); }
    BlockingClient(const BlockingClient&) = delete;
    BlockingClient& operator=(const BlockingClient&) = delete;

    bool isOpen() const { return mOpen; }

    void sendText(const std::string& text)
    {
        std::string frame;
        frame.push_back(static_cast<char>(0x81));
        const size_t size = text.size();
        if (size < 126)
        {
            frame.push_back(static_cast<char>(0x80 | size));
        }
        else
        {
            frame.push_back(static_cast<char>(0x80 | 126));
            frame.push_back(static_cast<char>(size >> 8));
            frame.push_back(static_cast<char>(size & 0xff));
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(mask, 4);
        for (size_t i = 0; i < size; ++i)
            frame.push_back(static_cast<char>(text[i] ^ mask[i % 4]));
        writeAll(frame.data(), frame.size());
    }

    // The payload of the next frame; false at the end of the connection.
    bool readFrame(std::string& payload)
    {
        unsigned char head[2];
        if (!readAll(head, 2))
            return false;
        uint64_t size = head[1] & 0x7f;
        if (size == 126)
        {
            unsigned char extended[2];
            if (!readAll(extended, 2))
                return false;
            size = (static_cast<uint64_t>(extended[0]) << 8) | extended[1];
        }
        else if (size == 127)
        {
            unsigned char extended[8];
            if (!readAll(extended, 8))
                return false;
            size = 0;
            for (unsigned char b : extended)
                size = (size << 8) | b;
        }
        payload.resize(size);
        return readAll(payload.data(), size);
    }

private:
    void writeAll(const char* data, size_t size)
    {
        while (size > 0)
        {
            const ssize_t sent = ::send(mFd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
    }
    bool readAll(void* buffer, size_t size)
    {
        auto* at = static_cast<char*>(buffer);
        while (size > 0)
        {
            const ssize_t got = ::recv(mFd, at, size, 0);
            if (got <= 0)
                return false;
            at += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

    int mFd = -1;
    bool mOpen = false;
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
        RunOnGui(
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
        RunOnGui(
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
    RunOnGui([&started] { started = dispatchertest::StartSimulatedMachine(); });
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
        RunOnGui(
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
    RunOnGui([&] { transport.transport->stop(); });
    for (auto& thread : readerThreads)
        thread.join();
}
BENCHMARK(BM_GuiProbeDuringSweep)->ArgName("stalled")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The benchmarks drive the GUI thread from a thread of their own; the
    // main thread serves them in the event loop until they are done.
    std::thread runner(
        [&application]
        {
            benchmark::RunSpecifiedBenchmarks();
            QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    application.exec();
    runner.join();
    benchmark::Shutdown();
    return 0;
}
