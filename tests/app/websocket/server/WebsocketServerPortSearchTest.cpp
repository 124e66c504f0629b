// The port search over a range of loopback ports, each test on a range of
// its own (the program's own range is tested in ports/).

#include "support/AppLogCapture.h"
#include "support/WebsocketServerTestSupport.h"

#include <QTcpSocket>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace websockettest;

namespace
{

using Clock = std::chrono::steady_clock;

// Returns CPU time used by every thread of this process, so the server's own thread is counted;
// seconds and nanoseconds become one double, e.g. 2 s and 500000000 ns give 2.5.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Only makes sure the application object exists; each test picks its own port range and builds its
// own server.
class WebsocketServerPortSearch : public ::testing::Test
{
protected:
    void SetUp() override { Application(); }
};

// One case of a range search: the offsets from the range's first port that are held before the
// start, the offset the server must end up on, and the address those holding listeners bind.
struct TakenCase
{
    const char* name;
    std::vector<int> takenOffsets;
    int boundOffset;
    QHostAddress::SpecialAddress takenOn;
};

} // namespace

TEST_F(WebsocketServerPortSearch, ListensOnTheFirstFreePortOfTheRange)
{
    // The range is `first` to `first + 3`, and the expected offset is the lowest one not taken,
    // e.g. {0, 2} gives 1. The last case holds offset 0 on every IPv4 address, which keeps
    // loopback from binding it too.
    const std::vector<TakenCase> cases = {
        {"nothing taken", {}, 0, QHostAddress::LocalHost},
        {"first taken", {0}, 1, QHostAddress::LocalHost},
        {"first two taken", {0, 1}, 2, QHostAddress::LocalHost},
        {"a gap after the first", {0, 2}, 1, QHostAddress::LocalHost},
        {"only the last free", {0, 1, 2}, 3, QHostAddress::LocalHost},
        {"second taken", {1}, 0, QHostAddress::LocalHost},
        {"first taken on every address", {0}, 1, QHostAddress::AnyIPv4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh range for each case, so no port held or bound by an earlier case can change this
        // one.
        const quint16 first = FreeLoopbackRange(4);
        ASSERT_NE(first, 0);
        // Declared inside the loop, so its listeners close at the end of each case.
        PortBlocker blocker;
        for (int offset : c.takenOffsets)
            ASSERT_TRUE(blocker.take(static_cast<quint16>(first + offset), QHostAddress(c.takenOn)));

        mixora::test::AppLogCapture log;
        RecordingServer server;
        ASSERT_TRUE(StartOn(server, first, first + 3));
        const int expected = first + c.boundOffset;
        EXPECT_EQ(server.listeningPort(), expected);
        // The port was found in the first search, so no further pass was counted.
        EXPECT_EQ(server.portSearchPassCount(), 0);
        // Exactly one line names the bound port, and it comes from `startWebSocketServer`.
        const auto lines = log.LinesWith("ZRMXWebsocketServer: Listening on port " + std::to_string(expected));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("ZRMXWebsocketServer::startWebSocketServer"), std::string::npos) << lines[0];
        // A single start logs `INIT` once.
        EXPECT_EQ(log.LinesWith("INIT").size(), 1u);
        server.stop();
    }
}

TEST_F(WebsocketServerPortSearch, OnlyTheLoopbackAddressListens)
{
    const quint16 port = FreeLoopbackRange(1);
    ASSERT_NE(port, 0);
    RecordingServer server;
    ASSERT_TRUE(StartOn(server, port, port));

    struct AddressCase
    {
        const char* address;
        bool reached;
    };
    // The whole of 127.0.0.0/8 is this machine, but only 127.0.0.1 is bound;
    // IPv6 is not served.
    for (const AddressCase& c :
         {AddressCase{"127.0.0.1", true}, AddressCase{"127.0.0.2", false}, AddressCase{"::1", false}})
    {
        SCOPED_TRACE(c.address);
        // `ended` is set by either a connection or an error, so the wait ends in both cases and
        // the state then tells which one happened.
        QTcpSocket probe;
        bool ended = false;
        QObject::connect(&probe, &QTcpSocket::connected, [&] { ended = true; });
        QObject::connect(&probe, &QAbstractSocket::errorOccurred, [&](QAbstractSocket::SocketError) { ended = true; });
        probe.connectToHost(QHostAddress(QString::fromLatin1(c.address)), port);
        ASSERT_TRUE(WaitUntil([&] { return ended; }));
        EXPECT_EQ(probe.state() == QAbstractSocket::ConnectedState, c.reached) << probe.errorString().toStdString();
    }
    server.stop();
}

// All three ports of the range stay held, so the server never listens and keeps searching.
TEST_F(WebsocketServerPortSearch, ARangeAllTakenIsSearchedAgainEverySecondWithoutSpinning)
{
    const quint16 first = FreeLoopbackRange(3);
    ASSERT_NE(first, 0);
    PortBlocker blocker;
    for (int offset = 0; offset < 3; ++offset)
        ASSERT_TRUE(blocker.take(static_cast<quint16>(first + offset)));

    RecordingServer server;
    // `init` and not `StartOn`, because waiting for a listener would only time out here.
    server.init(first, first + 2);
    // Waits for a first pass so that timing starts at a pass boundary and not partway through the
    // start.
    ASSERT_TRUE(WaitUntil([&] { return server.portSearchPassCount() >= 1; }));
    const int passes = server.portSearchPassCount();
    const Clock::time_point wallStart = Clock::now();
    const double cpuStart = ProcessCpuSeconds();
    ASSERT_TRUE(WaitUntil([&] { return server.portSearchPassCount() >= passes + 2; }));
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    // Recorded in the test's XML result so that slow runs can be looked at; the checks below do
    // not depend on it.
    RecordProperty("wall_ms", static_cast<int>(wall * 1000));
    RecordProperty("cpu_ms", static_cast<int>(cpu * 1000));

    // Two more passes are at least one pause apart (a timer never fires
    // early, whatever the load); a search that spun would have used about
    // as much processor time as passed.
    EXPECT_GE(wall, 0.9);
    EXPECT_LT(cpu, 0.5 * wall);
    // With every port still held, the repeated passes bind nothing.
    EXPECT_FALSE(server.isListening());

    // stop ends the search between two passes and returns.
    server.stop();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.listeningPort(), 0);
}

TEST_F(WebsocketServerPortSearch, APortFreedWhileAllWereTakenIsBoundByTheNextPass)
{
    const quint16 first = FreeLoopbackRange(3);
    ASSERT_NE(first, 0);
    PortBlocker blocker;
    for (int offset = 0; offset < 3; ++offset)
        ASSERT_TRUE(blocker.take(static_cast<quint16>(first + offset)));

    mixora::test::AppLogCapture log;
    RecordingServer server;
    server.init(first, first + 2);
    ASSERT_TRUE(WaitUntil([&] { return server.portSearchPassCount() >= 1; }));
    const int passes = server.portSearchPassCount();
    // Only the middle port is freed, so the next pass must choose `first + 1` because it is the
    // lowest free port.
    blocker.release(static_cast<quint16>(first + 1));
    const Clock::time_point freed = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return server.isListening(); }));
    RecordProperty(
        "bound_after_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - freed).count()));

    EXPECT_EQ(server.listeningPort(), first + 1);
    // Bound by the pass after the one seen (at most one more pass can have
    // been under way while the port was freed).
    EXPECT_LE(server.portSearchPassCount(), passes + 1);
    EXPECT_EQ(log.LinesWith("ZRMXWebsocketServer: Listening on port " + std::to_string(first + 1)).size(), 1u);
    // The taken range is logged once, not every second.
    EXPECT_EQ(log.LinesWith("ZRMXWebsocketServer: No free port from").size(), 1u);

    // The freed port really serves websocket clients.
    TestClient client;
    EXPECT_TRUE(client.open(first + 1));
    server.stop();
}
