// Stopping the transport: every connection closed, the thread ended, nothing
// sent afterwards; a second stop, a stop before the start and the
// destructor of a server that still runs.

#include "support/WebsocketServerTestSupport.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace websockettest;

namespace
{

class WebsocketServerStop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        mPort = FreeLoopbackRange(1);
        ASSERT_NE(mPort, 0);
    }

    // True when this process can listen on the port again, so the server
    // no longer does.
    bool PortIsFree() const
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, mPort);
    }

    quint16 mPort = 0;
};

} // namespace

TEST_F(WebsocketServerStop, StopClosesEveryConnectionAfterTheTextsBeforeIt)
{
    RecordingServer server;
    ASSERT_TRUE(StartOn(server, mPort, mPort));
    TestClient a;
    TestClient b;
    ASSERT_TRUE(a.open(mPort));
    ASSERT_TRUE(b.open(mPort));
    ASSERT_TRUE(WaitUntil([&] { return server.clientCount() == 2; }));

    server.sendJSONrpc(QStringLiteral("last"));
    server.stop();
    // stop returned: the thread has ended and the server is down.
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.clientCount(), 0);
    EXPECT_TRUE(PortIsFree());

    for (TestClient* client : {&a, &b})
    {
        ASSERT_TRUE(client->waitForDisconnect());
        EXPECT_EQ(client->texts, std::vector<QString>{QStringLiteral("last")});
        EXPECT_EQ(client->socket().closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    }
}

TEST_F(WebsocketServerStop, NothingIsSentOrAcceptedAfterStop)
{
    RecordingServer server;
    ASSERT_TRUE(StartOn(server, mPort, mPort));
    TestClient client;
    ASSERT_TRUE(client.open(mPort));
    client.socket().sendTextMessage(QStringLiteral("before"));
    ASSERT_TRUE(client.waitForTexts(1));

    server.stop();
    server.sendJSONrpc(QStringLiteral("after"));
    ASSERT_TRUE(client.waitForDisconnect());
    EXPECT_EQ(client.texts, std::vector<QString>{QStringLiteral("before")});

    TestClient late;
    EXPECT_FALSE(late.open(mPort));
}

TEST_F(WebsocketServerStop, StopCanBeCalledAnyNumberOfTimes)
{
    RecordingServer neverStarted;
    neverStarted.stop();
    neverStarted.stop();

    RecordingServer server;
    ASSERT_TRUE(StartOn(server, mPort, mPort));
    server.stop();
    server.stop();
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(PortIsFree());
    // A text after both is dropped as well.
    server.sendJSONrpc(QStringLiteral("dropped"));
}

TEST_F(WebsocketServerStop, StopRightAfterInitEndsTheStart)
{
    for (int round = 0; round < 20; ++round)
    {
        RecordingServer server;
        server.init(mPort, mPort);
        server.stop();
        EXPECT_FALSE(server.isListening());
        ASSERT_TRUE(PortIsFree()) << round;
    }
}

TEST_F(WebsocketServerStop, DestroyingARunningServerStopsItFirst)
{
    auto server = std::make_unique<RecordingServer>();
    ASSERT_TRUE(StartOn(*server, mPort, mPort));
    TestClient client;
    ASSERT_TRUE(client.open(mPort));
    ASSERT_TRUE(WaitUntil([&] { return server->clientCount() == 1; }));
    client.socket().sendTextMessage(QStringLiteral("in flight"));

    // No stop: deleting a thread that runs would end the process.
    server.reset();
    ASSERT_TRUE(client.waitForDisconnect());
    EXPECT_TRUE(PortIsFree());
    // The text that was on its way is dropped with the object.
    QCoreApplication::processEvents();
}

TEST_F(WebsocketServerStop, TextsStillOnTheirWayAtStopAreNotServed)
{
    RecordingServer server;
    ASSERT_TRUE(StartOn(server, mPort, mPort));
    RawClient client;
    ASSERT_TRUE(client.connectAndUpgrade(mPort));
    ASSERT_FALSE(client.readResponseHead().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return server.clientCount() == 1; }));

    QByteArray texts;
    for (int i = 0; i < 20; ++i)
        texts += ClientFrame(1, "late " + QByteArray::number(i));
    ASSERT_TRUE(client.send(texts));
    // Taken in by the server thread, but the GUI thread has run no event
    // since: they wait in its queue.
    for (int i = 0; i < 30000 && server.receivedTextCount() < 20; ++i)
        QThread::msleep(1);
    ASSERT_EQ(server.receivedTextCount(), 20);
    server.stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.received.empty());
}
