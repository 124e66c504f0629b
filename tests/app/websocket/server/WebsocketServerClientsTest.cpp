// What the transport does with its controllers: every text to every client
// in one order, received texts on the GUI thread, limits on what comes in,
// and a client that stops reading.

#include "support/AppLogCapture.h"
#include "support/WebsocketServerTestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace websockettest;

namespace
{

class WebsocketServerClients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        mPort = FreeLoopbackRange(1);
        ASSERT_NE(mPort, 0);
        ASSERT_TRUE(StartOn(mServer, mPort, mPort));
    }
    void TearDown() override { mServer.stop(); }

    bool WaitForClients(int count)
    {
        return WaitUntil([&] { return mServer.clientCount() == count; });
    }

    quint16 mPort = 0;
    RecordingServer mServer;
};

// Records the thread of every received text.
class ThreadRecordingServer : public RecordingServer
{
public:
    void processTextMessage(const QString& message) override
    {
        threads.push_back(QThread::currentThread());
        RecordingServer::processTextMessage(message);
    }
    std::vector<QThread*> threads;
};

} // namespace

TEST_F(WebsocketServerClients, TwoClientsGetEveryTextInOneOrder)
{
    mServer.stop();
    ThreadRecordingServer server;
    ASSERT_TRUE(StartOn(server, mPort, mPort));
    TestClient a;
    TestClient b;
    ASSERT_TRUE(a.open(mPort));
    ASSERT_TRUE(b.open(mPort));
    ASSERT_TRUE(WaitUntil([&] { return server.clientCount() == 2; }));

    // Both write at once, without waiting for answers.
    const int perClient = 200;
    for (int i = 0; i < perClient; ++i)
    {
        a.socket().sendTextMessage(QStringLiteral("a%1").arg(i));
        b.socket().sendTextMessage(QStringLiteral("b%1").arg(i));
    }
    ASSERT_TRUE(a.waitForTexts(2 * perClient));
    ASSERT_TRUE(b.waitForTexts(2 * perClient));

    // One order for both, the order in which the texts were handled, and each
    // client's own texts in the order it wrote them.
    EXPECT_EQ(a.texts, b.texts);
    EXPECT_EQ(a.texts, server.received);
    for (const char* prefix : {"a", "b"})
    {
        std::vector<QString> own;
        for (const QString& text : a.texts)
            if (text.startsWith(QLatin1String(prefix)))
                own.push_back(text);
        ASSERT_EQ(own.size(), static_cast<size_t>(perClient)) << prefix;
        for (int i = 0; i < perClient; ++i)
            EXPECT_EQ(own[static_cast<size_t>(i)], QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i));
    }
    for (QThread* thread : server.threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    server.stop();
}

TEST_F(WebsocketServerClients, LongAndManyTextsArriveWholeAndInOrderAsServerFrames)
{
    TestClient qtClient;
    RawClient rawClient;
    ASSERT_TRUE(qtClient.open(mPort));
    ASSERT_TRUE(rawClient.connectAndUpgrade(mPort));
    ASSERT_FALSE(rawClient.readResponseHead().isEmpty());
    ASSERT_TRUE(WaitForClients(2));

    // Each length form at its edges, in ASCII and in characters of two,
    // three and four UTF-8 bytes (the length counts bytes, not characters).
    const QString mixed = QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"); // 9 bytes
    struct LengthCase
    {
        const char* name;
        QString text;
        int extendedLengthBytes;
    };
    const std::vector<LengthCase> cases = {
        {"empty", QString(), 0},
        {"125 bytes", QString(125, QLatin1Char('a')), 0},
        {"126 bytes", QString(126, QLatin1Char('b')), 2},
        {"126 bytes ending in a two-byte character", QString(124, QLatin1Char('c')) + QChar(0xe9), 2},
        {"65535 bytes", QString(65535, QLatin1Char('d')), 2},
        {"65536 bytes", QString(65536, QLatin1Char('e')), 8},
        {"65536 bytes ending in a three-byte character", QString(65533, QLatin1Char('f')) + QChar(0x20ac), 8},
        {"80 KiB of mixed characters", mixed.repeated(80 * 1024 / 9 + 1), 8},
        {"300 KiB", QString(300 * 1024, QLatin1Char('g')), 8},
    };
    std::vector<QString> sent;
    for (const LengthCase& c : cases)
        sent.push_back(c.text);
    // Many short texts in a row: they leave together.
    const int shortTexts = 2000;
    for (int i = 0; i < shortTexts; ++i)
        sent.push_back(QStringLiteral("{\"n\":%1,\"s\":\"%2\"}").arg(i).arg(i % 7 == 0 ? mixed : QString()));

    // The raw client reads on a thread of its own while the GUI thread runs
    // the Qt client's events. A ping sent before the texts is answered with
    // a pong that comes whole, between two text frames.
    ASSERT_TRUE(rawClient.send(ClientFrame(0x9, "are you there")));
    std::vector<RawFrame> frames;
    bool rawRead = true;
    std::thread reader(
        [&]
        {
            size_t texts = 0;
            bool ponged = false;
            while (texts < sent.size() || !ponged)
            {
                RawFrame frame;
                if (!rawClient.readFrame(frame))
                {
                    rawRead = false;
                    return;
                }
                texts += frame.opcode == 0x1 ? 1 : 0;
                ponged = ponged || frame.opcode == 0xa;
                frames.push_back(frame);
            }
        });
    for (const QString& text : sent)
        mServer.sendJSONrpc(text);
    const bool qtRead = qtClient.waitForTexts(sent.size());
    reader.join();
    ASSERT_TRUE(qtRead);
    ASSERT_TRUE(rawRead);

    EXPECT_EQ(qtClient.texts, sent);
    EXPECT_TRUE(qtClient.isConnected());
    size_t next = 0;
    int pongs = 0;
    for (const RawFrame& frame : frames)
    {
        EXPECT_TRUE(frame.final);
        EXPECT_FALSE(frame.masked);
        if (frame.opcode == 0xa)
        {
            ++pongs;
            EXPECT_EQ(frame.payload, QByteArray("are you there"));
            continue;
        }
        ASSERT_EQ(frame.opcode, 0x1);
        ASSERT_LT(next, sent.size());
        if (next < cases.size())
        {
            SCOPED_TRACE(cases[next].name);
            EXPECT_EQ(frame.extendedLengthBytes, cases[next].extendedLengthBytes);
        }
        EXPECT_EQ(frame.payload, sent[next].toUtf8()) << "text " << next;
        ++next;
    }
    EXPECT_EQ(next, sent.size());
    EXPECT_EQ(pongs, 1);
}

TEST_F(WebsocketServerClients, ADisconnectedClientIsForgottenAndTheOthersStillServed)
{
    mixora::test::AppLogCapture log;
    TestClient leaving;
    TestClient staying;
    ASSERT_TRUE(leaving.open(mPort));
    ASSERT_TRUE(staying.open(mPort));
    ASSERT_TRUE(WaitForClients(2));

    leaving.socket().close();
    ASSERT_TRUE(WaitForClients(1));
    const auto closedLines = log.LinesWith("ZRMXWebsocketServer: Connection closed");
    ASSERT_EQ(closedLines.size(), 1u);
    EXPECT_NE(closedLines[0].find("ZRMXWebsocketServer::socketDisconnected"), std::string::npos);

    mServer.sendJSONrpc(QStringLiteral("after"));
    ASSERT_TRUE(staying.waitForTexts(1));
    EXPECT_EQ(staying.texts, std::vector<QString>{QStringLiteral("after")});
    EXPECT_TRUE(leaving.texts.empty());

    // A connection dropped without a closing handshake goes the same way.
    RawClient abrupt;
    ASSERT_TRUE(abrupt.connectAndUpgrade(mPort));
    ASSERT_FALSE(abrupt.readResponseHead().isEmpty());
    ASSERT_TRUE(WaitForClients(2));
    abrupt.close();
    ASSERT_TRUE(WaitForClients(1));
}

TEST_F(WebsocketServerClients, ATextWithoutClientsGoesNowhere)
{
    mServer.sendJSONrpc(QStringLiteral("nobody"));
    TestClient client;
    ASSERT_TRUE(client.open(mPort));
    ASSERT_TRUE(WaitForClients(1));
    mServer.sendJSONrpc(QStringLiteral("somebody"));
    ASSERT_TRUE(client.waitForTexts(1));
    EXPECT_EQ(client.texts, std::vector<QString>{QStringLiteral("somebody")});
}

TEST_F(WebsocketServerClients, MessagesAboveOneMebibyteCloseTheirConnection)
{
    const int limit = static_cast<int>(ZRMXWebsocketServer::kMaxIncomingMessageSize);
    struct SizeCase
    {
        const char* name;
        QString text;
        bool delivered;
    };
    // The client splits long texts into frames, so this is the limit on a
    // whole message; the limit on one frame is met by the controller tests.
    // Sizes count UTF-8 bytes: "é" is two.
    const std::vector<SizeCase> cases = {
        {"1 MiB", QString(limit, QLatin1Char('x')), true},
        {"1 MiB and one byte", QString(limit + 1, QLatin1Char('x')), false},
        {"1 MiB of two-byte characters", QString(limit / 2, QChar(0xe9)), true},
        {"one two-byte character over", QString(limit / 2, QChar(0xe9)) + QLatin1Char('x'), false},
        {"16 MiB", QString(16 * limit, QLatin1Char('x')), false},
    };
    TestClient bystander;
    ASSERT_TRUE(bystander.open(mPort));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mServer.received.clear();
        bystander.texts.clear();
        TestClient sender;
        ASSERT_TRUE(sender.open(mPort));
        ASSERT_TRUE(WaitForClients(2));
        sender.socket().sendTextMessage(c.text);
        if (c.delivered)
        {
            ASSERT_TRUE(WaitUntil([&] { return mServer.received.size() == 1; }));
            EXPECT_EQ(mServer.received[0], c.text);
            EXPECT_TRUE(sender.isConnected());
            sender.socket().close();
        }
        else
        {
            // Closed (with code 1009, which a client still writing may
            // never read: the server resets a connection it stops reading).
            ASSERT_TRUE(sender.waitForDisconnect());
        }
        ASSERT_TRUE(WaitForClients(1));
        EXPECT_TRUE(c.delivered || mServer.received.empty());
        // The other controller is still served (after the echo of a text
        // that was delivered).
        mServer.sendJSONrpc(QStringLiteral("still here"));
        ASSERT_TRUE(WaitUntil([&] { return !bystander.texts.empty() && bystander.texts.back() == "still here"; }));
        EXPECT_EQ(bystander.texts.size(), c.delivered ? 2u : 1u);
    }
}

TEST_F(WebsocketServerClients, BinaryMessagesAreIgnored)
{
    TestClient client;
    ASSERT_TRUE(client.open(mPort));
    client.socket().sendBinaryMessage(QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"getSwitchState\"}"));
    client.socket().sendTextMessage(QStringLiteral("text"));
    ASSERT_TRUE(WaitUntil([&] { return !mServer.received.empty(); }));
    EXPECT_EQ(mServer.received, std::vector<QString>{QStringLiteral("text")});
    EXPECT_TRUE(client.isConnected());
}

TEST_F(WebsocketServerClients, AClientThatStopsReadingIsDroppedOnceItsBacklogPassesTheLimit)
{
    mixora::test::AppLogCapture log;
    TestClient reader;
    ASSERT_TRUE(reader.open(mPort));
    // A small receive buffer: the backlog stays with the server.
    RawClient stalled;
    ASSERT_TRUE(stalled.connectAndUpgrade(mPort, QByteArray(), 4096));
    ASSERT_FALSE(stalled.readResponseHead().isEmpty());
    ASSERT_TRUE(WaitForClients(2));

    // Paced as a fader sweep is: the next text goes out once the reader has
    // the last one, so only the stalled client falls behind.
    const QString piece(256 * 1024, QLatin1Char('p'));
    auto sendPieces = [&](int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            mServer.sendJSONrpc(QString::number(i) + piece);
            if (!reader.waitForTexts(static_cast<size_t>(i + 1)))
                return;
        }
    };
    auto receivedInOrder = [&](int count)
    {
        if (reader.texts.size() != static_cast<size_t>(count))
            return false;
        for (int i = 0; i < count; ++i)
            if (!reader.texts[static_cast<size_t>(i)].startsWith(QString::number(i) + QLatin1Char('p')))
                return false;
        return true;
    };

    // Below the limit the stalled client is kept.
    sendPieces(0, 8);
    ASSERT_TRUE(reader.waitForTexts(8));
    EXPECT_TRUE(receivedInOrder(8));
    EXPECT_EQ(mServer.clientCount(), 2);

    // Far beyond it the client is dropped, and the reader got every text.
    sendPieces(8, 96);
    ASSERT_TRUE(reader.waitForTexts(96));
    EXPECT_TRUE(receivedInOrder(96));
    ASSERT_TRUE(WaitForClients(1));
    EXPECT_TRUE(stalled.waitForEnd());
    EXPECT_EQ(log.LinesWith("ZRMXWebsocketServer: Dropped a client that stopped reading").size(), 1u);
}

TEST_F(WebsocketServerClients, RequestTextsAndOriginsNeverReachTheLog)
{
    mixora::test::AppLogCapture log;
    TestClient client;
    ASSERT_TRUE(client.open(mPort));
    // printf directives in a text must stay text.
    client.socket().sendTextMessage(QStringLiteral("secret-request %s%s%s%n%x"));
    ASSERT_TRUE(client.waitForTexts(1));

    RawClient refused;
    ASSERT_TRUE(refused.connectAndUpgrade(mPort, "Origin: http://secret-origin.example\r\n"));
    refused.readResponseHead();
    EXPECT_TRUE(refused.waitForEnd());
    client.socket().close();
    ASSERT_TRUE(WaitForClients(0));

    for (const std::string& line : log.Lines())
    {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("%s"), std::string::npos) << line;
    }
}
