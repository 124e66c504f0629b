#include "ZRMXIpcServer.h"
#include "ZRMXIpcClient.h"
#include "ZRMXPeerUserCheck.h"

#include "support/IpcServerStart.h"
#include "support/LoopbackPort.h"
#include "support/IpcFrames.h"
#include "support/ProgramTestSupport.h"

#include <QDataStream>
#include <QHostAddress>
#include <QTcpSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// Each test process listens on a port of its own, so parallel runs never meet.
quint16 TestPort()
{
    return mixora::apptest::ProcessLoopbackPort();
}

using programtest::Message;
using programtest::Repeated;

QByteArray Header(qint32 length)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream << length;
    return header;
}


// A plain blocking socket to the server (a start that writes and ends, or a
// flooding process); -1 when it cannot connect.
int RawConnect()
{
    return mixora::apptest::ConnectToLoopback(TestPort());
}

// Whether the server has closed its end of the socket.
bool ClosedByServer(QTcpSocket& socket)
{
    socket.waitForReadyRead(1);
    return socket.state() == QAbstractSocket::UnconnectedState;
}

class IpcServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        programtest::Application();
        mServer = mixora::apptest::StartIpcServer(TestPort());
        ASSERT_TRUE(programtest::RunUntil([&] { return mServer->isListening(); }));
        mConnections.push_back(QObject::connect(mServer, &ZRMXIpcServer::openWindow, [this] { ++mOpened; }));
        mConnections.push_back(QObject::connect(mServer, &ZRMXIpcServer::close, [this] { ++mClosed; }));
    }
    void TearDown() override
    {
        for (auto& c : mConnections)
            QObject::disconnect(c);
        ZRMXIpcServer::setPeerUidLookup(nullptr);
        ZRMXIpcServer::setIdleTimeoutMs(0);
        ZRMXSetIpcPort(TestPort());
    }

    std::unique_ptr<QTcpSocket> Connect()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, TestPort());
        EXPECT_TRUE(socket->waitForConnected(20000));
        return socket;
    }

    static void Write(QTcpSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.waitForBytesWritten(20000);
    }

    // Waits until the server has handled a closing "1" sent after the bytes.
    bool WaitForMarker(int expectedOpened)
    {
        return programtest::RunUntil([&] { return mOpened >= expectedOpened; });
    }

    ZRMXIpcServer* mServer = nullptr;
    int mOpened = 0;
    int mClosed = 0;
    std::vector<QMetaObject::Connection> mConnections;
};

struct PayloadCase
{
    QByteArray payload;
    int opened;
    int closed;
};

TEST_F(IpcServer, PayloadsMeanTheirCommandOrNothing)
{
    const std::vector<PayloadCase> cases = {
        {"1", 1, 0}, {"01", 1, 0}, {"2", 0, 1},  {"3", 0, 0},
        {"", 0, 0},  {"x", 0, 0},  {"-1", 0, 0}, {"0000000000000001", 1, 0}, // the longest payload served
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.payload.toStdString());
        mOpened = mClosed = 0;
        auto socket = Connect();
        // A command of the other kind after the case tells when the case has
        // been handled (one of the same kind could be taken as its repeat).
        const bool markerCloses = c.opened > 0;
        Write(*socket, Message(c.payload) + Message(markerCloses ? "2" : "1"));
        ASSERT_TRUE(programtest::RunUntil([&] { return markerCloses ? mClosed >= 1 : mOpened >= 1; }));
        programtest::Pump(20);
        EXPECT_EQ(mOpened, c.opened + (markerCloses ? 0 : 1));
        EXPECT_EQ(mClosed, c.closed + (markerCloses ? 1 : 0));
    }
}

TEST_F(IpcServer, RandomSplitsDecodeLikeTheWholeStream)
{
    // payload, and the command it is (0: none)
    const std::vector<std::pair<QByteArray, int>> messages = {{"1", 1}, {"", 0},  {"2", 2}, {"01", 1},
                                                              {"x", 0}, {"2", 2}, {"1", 1}};
    QByteArray stream;
    std::vector<int> ends; // where each message ends in the stream
    for (const auto& m : messages)
    {
        stream += Message(m.first);
        ends.push_back(stream.size());
    }
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        mOpened = mClosed = 0;
        int wantOpened = 0;
        int wantClosed = 0;
        size_t next = 0;
        auto socket = Connect();
        int at = 0;
        while (at < stream.size())
        {
            const int piece = std::uniform_int_distribution<int>(1, 5)(random);
            Write(*socket, stream.mid(at, piece));
            at += piece;
            // Each command that is complete now is served before more bytes
            // go out, so that no two commands wait at once.
            for (; next < ends.size() && ends[next] <= at; ++next)
            {
                wantOpened += messages[next].second == 1 ? 1 : 0;
                wantClosed += messages[next].second == 2 ? 1 : 0;
            }
            ASSERT_TRUE(programtest::RunUntil([&] { return mOpened >= wantOpened && mClosed >= wantClosed; }));
        }
        programtest::Pump(20);
        EXPECT_EQ(mOpened, 3);
        EXPECT_EQ(mClosed, 2);
    }
}

TEST_F(IpcServer, NegativeOrOversizedLengthsCloseTheConnection)
{
    for (qint32 length : {-1, -5, -2147483647 - 1, 17, 1 << 30})
    {
        SCOPED_TRACE(length);
        auto socket = Connect();
        // Bytes after the bad length are never decoded.
        Write(*socket, Header(length) + Message("1"));
        ASSERT_TRUE(programtest::RunUntil([&] { return ClosedByServer(*socket); }));
        EXPECT_EQ(mOpened, 0);
    }
    // Also when the bad length comes after a served message, and the rest
    // in a later segment.
    auto socket = Connect();
    Write(*socket, Message("2") + Header(-5));
    ASSERT_TRUE(programtest::RunUntil([&] { return mClosed == 1; }));
    socket->write(Message("1"));
    socket->waitForBytesWritten(20000);
    ASSERT_TRUE(programtest::RunUntil([&] { return ClosedByServer(*socket); }));
    // The server is still served: a new connection's "1" opens the window.
    auto next = Connect();
    Write(*next, Message("1"));
    ASSERT_TRUE(WaitForMarker(1));
    programtest::Pump(20);
    EXPECT_EQ(mOpened, 1);
}

TEST_F(IpcServer, AnotherUsersPeerIsRefused)
{
    ZRMXIpcServer::setPeerUidLookup([](QTcpSocket*) { return static_cast<long>(::getuid()) + 1; });
    auto socket = Connect();
    Write(*socket, Message("2"));
    ASSERT_TRUE(programtest::RunUntil([&] { return ClosedByServer(*socket); }));
    programtest::Pump(20);
    EXPECT_EQ(mClosed, 0);

    // An unknown owner is refused as well.
    ZRMXIpcServer::setPeerUidLookup([](QTcpSocket*) { return -1L; });
    auto second = Connect();
    Write(*second, Message("2"));
    ASSERT_TRUE(programtest::RunUntil([&] { return ClosedByServer(*second); }));
    EXPECT_EQ(mClosed, 0);
}

TEST_F(IpcServer, TheRealOwnerLookupFindsThisUser)
{
    long seen = -2;
    ZRMXIpcServer::setPeerUidLookup(
        [&](QTcpSocket* socket)
        {
            seen = ZRMXPeerUserCheck::peerUid(socket);
            return seen;
        });
    auto socket = Connect();
    Write(*socket, Message("1"));
    ASSERT_TRUE(WaitForMarker(1));
    EXPECT_EQ(seen, static_cast<long>(::getuid()));
}

TEST_F(IpcServer, ManyShortConnectionsLeaveNoSockets)
{
    // Connections of earlier tests may still be open (the client keeps its
    // connection until the process ends): they are the base.
    const int baseline = mServer->connectionCount();
    // Warm up once so that lazily opened descriptors are counted in the base.
    {
        auto socket = Connect();
        Write(*socket, Message("1"));
        ASSERT_TRUE(WaitForMarker(1));
    }
    ASSERT_TRUE(programtest::RunUntil([&] { return mServer->connectionCount() <= baseline; }));
    const int before = programtest::OpenDescriptorCount();
    const int acceptedBefore = mServer->acceptedCount();
    for (int i = 0; i < 1000; ++i)
    {
        // Plain sockets: a start that sends one message and ends.
        const int fd = RawConnect();
        ASSERT_GE(fd, 0);
        const QByteArray message = Message("3");
        ASSERT_EQ(::write(fd, message.constData(), message.size()), message.size());
        ::close(fd);
        // Paced like starts of a program: every 20 connections the server
        // has taken them all and let them go, so its listening queue never
        // overflows (an overflowing queue makes a connect wait a second for
        // its retry).
        if (i % 20 == 19)
        {
            ASSERT_TRUE(programtest::RunUntil(
                [&] {
                    return mServer->acceptedCount() >= acceptedBefore + i + 1 && mServer->connectionCount() <= baseline;
                }));
        }
    }
    ASSERT_TRUE(programtest::RunUntil([&] { return mServer->connectionCount() <= baseline; }));
    ASSERT_TRUE(programtest::RunUntil([&] { return programtest::OpenDescriptorCount() <= before + 2; }));
}

TEST_F(IpcServer, BeyondTheCapTheConnectionIdleLongestIsClosed)
{
    // Only the cap closes connections here.
    ZRMXIpcServer::setIdleTimeoutMs(600000);
    // As many connections as the cap allows; connections of earlier tests
    // are older and go first.
    const int acceptedBefore = mServer->acceptedCount();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < ZRMXIpcServer::kMaxConnections; ++i)
    {
        sockets.push_back(Connect());
        ASSERT_TRUE(programtest::RunUntil([&] { return mServer->acceptedCount() == acceptedBefore + i + 1; }));
    }
    ASSERT_EQ(mServer->connectionCount(), ZRMXIpcServer::kMaxConnections);
    ASSERT_GE(sockets.size(), 2u);
    // The first one brings a whole message: now the second is idle longest.
    Write(*sockets[0], Message("3"));
    Write(*sockets[0], Message("2"));
    ASSERT_TRUE(programtest::RunUntil([&] { return mClosed == 1; }));

    auto extra = Connect();
    ASSERT_TRUE(programtest::RunUntil([&] { return ClosedByServer(*sockets[1]); }));
    // The client may see the close before the server has counted the new
    // connection in.
    EXPECT_TRUE(programtest::RunUntil(
        [&] { return mServer->connectionCount() == ZRMXIpcServer::kMaxConnections; }))
        << mServer->connectionCount();
    // The newest and the recently active one are still served.
    Write(*extra, Message("1"));
    ASSERT_TRUE(WaitForMarker(1));
    Write(*sockets[0], Message("1"));
    ASSERT_TRUE(WaitForMarker(2));
    for (size_t i = 2; i < sockets.size(); ++i)
        EXPECT_EQ(sockets[i]->state(), QAbstractSocket::ConnectedState) << i;
}

TEST_F(IpcServer, AConnectionWithoutAWholeMessageIsClosedAfterTheIdleTimeOut)
{
    ZRMXIpcServer::setIdleTimeoutMs(100);
    const std::vector<QByteArray> starts = {
        QByteArray(),       // nothing at all
        Header(1).left(2),  // half a length
        Header(16) + "123", // a payload that never ends
        Message("3"),       // a whole message, then silence
    };
    for (const QByteArray& bytes : starts)
    {
        SCOPED_TRACE(bytes.toHex().toStdString());
        auto socket = Connect();
        if (!bytes.isEmpty())
            Write(*socket, bytes);
        ASSERT_TRUE(programtest::RunUntil([&] { return ClosedByServer(*socket); }));
    }
    // A whole command is still served, also right after the time-out.
    auto socket = Connect();
    Write(*socket, Message("1"));
    ASSERT_TRUE(WaitForMarker(1));
}

TEST_F(IpcServer, RepeatsWaitAsOneTaskAndQuitIsServedBehindAFlood)
{
    // One segment after the other of a flood: repeats of "1", payloads that
    // mean nothing, and at the end a "2".
    const int baseline = mServer->connectionCount();
    constexpr int kRepeats = 200000;
    const QByteArray flood = Repeated("1", kRepeats) + Repeated("0", kRepeats) + Repeated("x", kRepeats / 2) +
                             Repeated("", kRepeats / 2) + Message("2");
    const int fd = RawConnect();
    ASSERT_GE(fd, 0);
    std::thread writer(
        [&]
        {
            qint64 at = 0;
            while (at < flood.size())
            {
                const ssize_t n =
                    ::send(fd, flood.constData() + at, static_cast<size_t>(flood.size() - at), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += n;
            }
        });
    const bool served = programtest::RunUntil([&] { return mClosed == 1; });
    writer.join();
    ::close(fd);
    ASSERT_TRUE(served);
    ASSERT_TRUE(programtest::RunUntil([&] { return mServer->connectionCount() <= baseline; }));
    programtest::Pump(20);
    // The repeats were served far fewer times than they came: while one
    // waited, the others were the same request.
    EXPECT_GE(mOpened, 1);
    EXPECT_LT(mOpened, kRepeats / 2);
    EXPECT_EQ(mClosed, 1);
}

TEST_F(IpcServer, QuitOnAnotherConnectionIsServedWhileOneFloods)
{
    const int baseline = mServer->connectionCount();
    const int flooding = RawConnect();
    ASSERT_GE(flooding, 0);
    std::atomic<bool> stop{false};
    std::atomic<qint64> written{0};
    const QByteArray chunk = Repeated("0", 4096) + Repeated("1", 16);
    std::thread writer(
        [&]
        {
            while (!stop)
            {
                const ssize_t n = ::send(flooding, chunk.constData(), static_cast<size_t>(chunk.size()), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                written += n;
            }
        });
    // Once the flood runs, a "2" from another start.
    ASSERT_TRUE(programtest::RunUntil([&] { return written > 4 * chunk.size() && mOpened >= 1; }));
    auto socket = Connect();
    Write(*socket, Message("2"));
    const bool served = programtest::RunUntil([&] { return mClosed == 1; });
    stop = true;
    ::shutdown(flooding, SHUT_RDWR);
    writer.join();
    ::close(flooding);
    EXPECT_TRUE(served);
    // What the flood left is decoded and served before the next test.
    socket.reset();
    ASSERT_TRUE(programtest::RunUntil([&] { return mServer->connectionCount() <= baseline; }));
    programtest::Pump(20);
}

TEST_F(IpcServer, TheClientFailsWithoutListenerAndDeliversOtherwise)
{
    // A port next to ours, where nothing listens.
    ZRMXSetIpcPort(static_cast<quint16>(TestPort() + 1));
    EXPECT_FALSE(ZRMXIpcClient::instance()->send("1"));
    ZRMXSetIpcPort(TestPort());
    ASSERT_TRUE(ZRMXIpcClient::instance()->send("1"));
    ASSERT_TRUE(WaitForMarker(1));
    // The connection stays open; a second command uses it.
    ASSERT_TRUE(ZRMXIpcClient::instance()->send("2"));
    ASSERT_TRUE(programtest::RunUntil([&] { return mClosed == 1; }));
}

} // namespace
