// The program's own port range, 1824 to 1834. These tests share a CTest
// resource lock: they take ports of that range from one another. A port
// that some other program holds skips the case instead of failing it.

#include "support/AppLogCapture.h"
#include "support/WebsocketServerTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace websockettest;

namespace
{

// One case of the program's default range.
struct DefaultRangeCase
{
    const char* name;
    int takenUpTo; // ports 1824 .. takenUpTo are taken; 0 for none
    // The port the server must listen on once `takenUpTo` and everything below it are held.
    int expected;
};

// True when this process can bind the port now; the probe's listener closes when the probe is
// destroyed on return, so the port is free again afterwards.
bool IsFree(int port)
{
    PortBlocker probe;
    return probe.take(static_cast<quint16>(port));
}

} // namespace

TEST(WebsocketServerDefaultPorts, TheFirstFreePortFrom1824To1834IsTaken)
{
    Application();
    EXPECT_EQ(ZRMXWebsocketServer::kDefaultFirstPort, 1824);
    EXPECT_EQ(ZRMXWebsocketServer::kDefaultLastPort, 1834);
    const std::vector<DefaultRangeCase> cases = {
        {"nothing taken", 0, 1824},
        {"1824 taken", 1824, 1825},
        {"1824 to 1833 taken", 1833, 1834},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PortBlocker blocker;
        // A port this test cannot hold means another program has it, and the case cannot show what
        // it claims, so it is skipped and does not fail.
        for (int port = 1824; port <= c.takenUpTo; ++port)
            if (!blocker.take(static_cast<quint16>(port)))
                GTEST_SKIP() << "port " << port << " is held by another program";
        // The port the server should take must also be free, or the server would move past it.
        if (!IsFree(c.expected))
            GTEST_SKIP() << "port " << c.expected << " is held by another program";

        mixora::test::AppLogCapture log;
        RecordingServer server;
        // No arguments: the server searches its default range.
        server.init();
        ASSERT_TRUE(WaitUntil([&] { return server.isListening(); }));
        EXPECT_EQ(server.listeningPort(), c.expected);
        EXPECT_EQ(log.LinesWith("ZRMXWebsocketServer: Listening on port " + std::to_string(c.expected)).size(), 1u);
        const auto init = log.LinesWith("INIT");
        ASSERT_EQ(init.size(), 1u);
        // The `INIT` line comes from `init` itself here, unlike a start that is given a range.
        EXPECT_NE(init[0].find("ZRMXWebsocketServer::init"), std::string::npos) << init[0];

        TestClient client;
        EXPECT_TRUE(client.open(c.expected));
        server.stop();
    }
}

TEST(WebsocketServerDefaultPorts, HandshakesNameTheServer)
{
    Application();
    // Only 1824 is checked; the handshake below uses whatever port was bound, so a later port
    // would also serve.
    if (!IsFree(1824))
        GTEST_SKIP() << "port 1824 is held by another program";
    RecordingServer server;
    server.init();
    ASSERT_TRUE(WaitUntil([&] { return server.isListening(); }));
    RawClient raw;
    ASSERT_TRUE(raw.connectAndUpgrade(server.listeningPort()));
    const QByteArray head = raw.readResponseHead();
    EXPECT_TRUE(head.startsWith("HTTP/1.1 101")) << head.toStdString();
    // The check includes the surrounding CRLFs, so it matches a whole header line and not a
    // substring of another header.
    EXPECT_TRUE(head.contains("\r\nServer: MX-WebsocketServer\r\n")) << head.toStdString();
    server.stop();
}
