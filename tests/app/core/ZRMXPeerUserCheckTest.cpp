// Who is at the other end of an accepted loopback connection: the kernel
// tells the owner of the peer's own socket (not of this end), and only a
// process of this user passes the check.

#include "ZRMXPeerUserCheck.h"

#include "support/GuiApplication.h"
#include "support/LoopbackPort.h"
#include "support/OtherUserProcess.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace
{

class PeerUserCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mixora::apptest::GuiApplication();
        ASSERT_TRUE(mServer.listen(QHostAddress::LocalHost));
    }

    // The server's end of the next connection, null when none came.
    std::unique_ptr<QTcpSocket> Accept()
    {
        if (!mServer.waitForNewConnection(20000))
            return nullptr;
        std::unique_ptr<QTcpSocket> socket(mServer.nextPendingConnection());
        if (socket != nullptr)
            socket->setParent(nullptr);
        return socket;
    }

    QTcpServer mServer;
    ZRMXPeerUserCheck mCheck;
};

} // namespace

TEST_F(PeerUserCheck, TheKernelTellsThisUsersPeer)
{
    const int peer = mixora::apptest::ConnectToLoopback(mServer.serverPort());
    ASSERT_GE(peer, 0);
    auto socket = Accept();
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(ZRMXPeerUserCheck::peerUid(socket.get()), static_cast<long>(::getuid()));
    EXPECT_TRUE(mCheck.isOwnUser(socket.get()));
    ::close(peer);
}

TEST_F(PeerUserCheck, TheKernelTellsAnotherUsersPeer)
{
    if (!mixora::test::CanRunAsOtherUser())
        GTEST_SKIP() << "needs root to run a process under another user id";
    // The child connects, tells whether it could, and holds the connection
    // until it is told to end.
    const quint16 port = mServer.serverPort();
    mixora::test::OtherUserProcess peer(mixora::test::kNobodyUid, mixora::test::kNoGroupGid,
                                        [port](int fromParent, int toParent)
                                        {
                                            const char connected =
                                                mixora::apptest::ConnectToLoopback(port) >= 0 ? '1' : '0';
                                            char ignored = 0;
                                            if (::write(toParent, &connected, 1) == 1)
                                                while (::read(fromParent, &ignored, 1) > 0)
                                                {
                                                }
                                        });
    char connected = 0;
    ASSERT_TRUE(peer.receive(&connected, 1, 20000));
    ASSERT_EQ(connected, '1');
    auto socket = Accept();
    ASSERT_NE(socket, nullptr);
    // The owner of the peer's socket, not of this end (which is this user's).
    EXPECT_EQ(ZRMXPeerUserCheck::peerUid(socket.get()), static_cast<long>(mixora::test::kNobodyUid));
    EXPECT_FALSE(mCheck.isOwnUser(socket.get()));
}
