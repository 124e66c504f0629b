#include "ZRMXIpcClient.h"
#include "ZRMXIpcServer.h"

#include "support/IpcServerStart.h"
#include "support/LoopbackPort.h"
#include "support/ProgramTestSupport.h"

#include <QDataStream>
#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Each test process listens on a port of its own, so parallel runs never meet.
quint16 TestPort()
{
    return mixora::apptest::ProcessLoopbackPort();
}

QByteArray Message(const QByteArray& payload)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream << static_cast<qint32>(payload.size());
    return header + payload;
}

QByteArray Header(qint32 length)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream << length;
    return header;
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
        {"1", 1, 0}, {"01", 1, 0}, {"2", 0, 1}, {"3", 0, 0}, {"", 0, 0}, {"x", 0, 0}, {"-1", 0, 0},
        {"0000000000000001", 1, 0}, // the longest payload served
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.payload.toStdString());
        mOpened = mClosed = 0;
        auto socket = Connect();
        // A "1" after the case tells when the case has been handled.
        Write(*socket, Message(c.payload) + Message("1"));
        ASSERT_TRUE(WaitForMarker(c.opened + 1));
        programtest::Pump(20);
        EXPECT_EQ(mOpened, c.opened + 1);
        EXPECT_EQ(mClosed, c.closed);
    }
}

TEST_F(IpcServer, RandomSplitsDecodeLikeTheWholeStream)
{
    const QByteArray stream = Message("1") + Message("") + Message("2") + Message("01") + Message("x") +
                              Message("2") + Message("1");
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round)
    {
        mOpened = mClosed = 0;
        auto socket = Connect();
        int at = 0;
        while (at < stream.size())
        {
            const int piece = std::uniform_int_distribution<int>(1, 5)(random);
            Write(*socket, stream.mid(at, piece));
            at += piece;
            programtest::Pump(1);
        }
        ASSERT_TRUE(WaitForMarker(3));
        ASSERT_TRUE(programtest::RunUntil([&] { return mClosed >= 2; }));
        programtest::Pump(20);
        EXPECT_EQ(mOpened, 3);
        EXPECT_EQ(mClosed, 2);
    }
}

TEST_F(IpcServer, NegativeOrOversizedLengthsCloseTheConnection)
{
    for (qint32 length : {-1, -2147483647 - 1, 17, 1 << 30})
    {
        SCOPED_TRACE(length);
        auto socket = Connect();
        // Bytes after the bad length are never decoded.
        Write(*socket, Header(length) + Message("1"));
        ASSERT_TRUE(programtest::RunUntil([&] {
            socket->waitForReadyRead(1);
            return socket->state() == QAbstractSocket::UnconnectedState;
        }));
        EXPECT_EQ(mOpened, 0);
    }
}

TEST_F(IpcServer, AnotherUsersPeerIsRefused)
{
    ZRMXIpcServer::setPeerUidLookup([](QTcpSocket*) { return static_cast<long>(::getuid()) + 1; });
    auto socket = Connect();
    Write(*socket, Message("2"));
    ASSERT_TRUE(programtest::RunUntil([&] {
        socket->waitForReadyRead(1);
        return socket->state() == QAbstractSocket::UnconnectedState;
    }));
    programtest::Pump(20);
    EXPECT_EQ(mClosed, 0);

    // An unknown owner is refused as well.
    ZRMXIpcServer::setPeerUidLookup([](QTcpSocket*) { return -1L; });
    auto second = Connect();
    Write(*second, Message("2"));
    ASSERT_TRUE(programtest::RunUntil([&] {
        second->waitForReadyRead(1);
        return second->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(mClosed, 0);
}

TEST_F(IpcServer, TheRealOwnerLookupFindsThisUser)
{
    long seen = -2;
    ZRMXIpcServer::setPeerUidLookup([&](QTcpSocket* socket) {
        seen = ZRMXIpcServer::peerUid(socket);
        return seen;
    });
    auto socket = Connect();
    Write(*socket, Message("1"));
    ASSERT_TRUE(WaitForMarker(1));
    EXPECT_EQ(seen, static_cast<long>(::getuid()));
}

TEST_F(IpcServer, ManyShortConnectionsLeaveNoSockets)
{
    // Warm up once so that lazily opened descriptors are counted in the base.
    {
        auto socket = Connect();
        Write(*socket, Message("1"));
        ASSERT_TRUE(WaitForMarker(1));
    }
    ASSERT_TRUE(programtest::RunUntil([&] { return mServer->connectionCount() == 0; }));
    const int before = programtest::OpenDescriptorCount();
    for (int i = 0; i < 1000; ++i)
    {
        // Plain sockets: a start that sends one message and ends.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(TestPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const QByteArray message = Message("3");
        ASSERT_EQ(::write(fd, message.constData(), message.size()), message.size());
        ::close(fd);
        // Paced like starts of a program: the server keeps up, so the
        // listening queue never overflows.
        if (i % 20 == 19)
        {
            ASSERT_TRUE(programtest::RunUntil([&] { return mServer->connectionCount() == 0; }));
        }
    }
    ASSERT_TRUE(programtest::RunUntil([&] { return mServer->connectionCount() == 0; }));
    ASSERT_TRUE(programtest::RunUntil([&] { return programtest::OpenDescriptorCount() <= before + 2; }));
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
