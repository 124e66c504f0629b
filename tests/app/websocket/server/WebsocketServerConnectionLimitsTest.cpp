// What a local process that opens connections without end, leaves its
// handshakes unfinished or begins messages it never finishes can take from
// the transport: no more than its cap of clients (the newest beyond is
// refused, those open are served on), the places of the handshakes under way
// (the oldest makes room for a newer one) and a bounded share of memory. A
// process of another user takes nothing.

#include "support/AppLogCapture.h"
#include "support/WebsocketServerTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace websockettest;

namespace
{

class WebsocketServerConnectionLimits : public ::testing::Test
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

    quint16 mPort = 0;
    RecordingServer mServer;
};

// Sets the process's soft descriptor limit for as long as it lives.
class SoftDescriptorLimit
{
public:
    explicit SoftDescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &mSaved);
        rlimit lowered = mSaved;
        lowered.rlim_cur = soft;
        mSet = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~SoftDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &mSaved); }
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;
    bool isSet() const { return mSet; }

private:
    rlimit mSaved{};
    bool mSet = false;
};

int OpenDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

} // namespace

TEST_F(WebsocketServerConnectionLimits, AConnectionThatWouldLeaveTooFewDescriptorsIsRefused)
{
    TestClient served;
    ASSERT_TRUE(served.open(mPort));
    {
        // The next connection takes two descriptors of this process (the
        // client's and the server's end); after it, fewer than the reserve
        // would be left.
        SoftDescriptorLimit limit(static_cast<rlim_t>(OpenDescriptors() + ZRMXWebsocketServer::kReservedDescriptors + 1));
        ASSERT_TRUE(limit.isSet());
        const int refusedBefore = mServer.refusedConnectionCount();
        TestClient beyond;
        EXPECT_FALSE(beyond.open(mPort));
        EXPECT_EQ(mServer.refusedConnectionCount(), refusedBefore + 1);
    }
    // The one open is served on, and with descriptors to spare a new one is
    // served too.
    TestClient next;
    ASSERT_TRUE(next.open(mPort));
    mServer.sendJSONrpc(QStringLiteral("both"));
    EXPECT_TRUE(served.waitForTexts(1));
    EXPECT_TRUE(next.waitForTexts(1));
}

TEST_F(WebsocketServerConnectionLimits, TheNewestConnectionBeyondTheCapIsRefusedAndTheOpenOnesServedOn)
{
    EXPECT_EQ(ZRMXWebsocketServer::kMaxClients, 64);
    constexpr int kCap = 3;
    mServer.setClientLimit(kCap);
    struct Case
    {
        const char* name;
        int handshakes; // connections that begin their handshakes once the clients fill the cap
    };
    for (const Case& c : {Case{"clients", 0}, Case{"clients, then handshakes begun", 2}})
    {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TestClient>> clients;
        std::vector<std::unique_ptr<RawClient>> handshakes;
        for (int i = 0; i < kCap; ++i)
        {
            clients.push_back(std::make_unique<TestClient>());
            ASSERT_TRUE(clients.back()->open(mPort)) << i;
        }
        // Connections that come while the places are taken are refused before
        // their handshakes.
        const int refusedAtFirst = mServer.refusedConnectionCount();
        for (int i = 0; i < c.handshakes; ++i)
        {
            handshakes.push_back(std::make_unique<RawClient>());
            ASSERT_TRUE(handshakes.back()->connectOnly(mPort)) << i;
            EXPECT_TRUE(handshakes.back()->waitForEnd()) << i;
        }
        ASSERT_TRUE(WaitUntil([&] { return mServer.refusedConnectionCount() == refusedAtFirst + c.handshakes; }));
        ASSERT_TRUE(WaitUntil([&] { return mServer.openConnectionCount() == kCap; }));

        // One more: refused before its handshake.
        const int refusedBefore = mServer.refusedConnectionCount();
        TestClient beyond;
        EXPECT_FALSE(beyond.open(mPort));
        EXPECT_EQ(mServer.refusedConnectionCount(), refusedBefore + 1);
        EXPECT_EQ(mServer.openConnectionCount(), kCap);
        for (auto& client : clients)
            EXPECT_TRUE(client->isConnected());
        mServer.sendJSONrpc(QStringLiteral("still served"));
        for (auto& client : clients)
            EXPECT_TRUE(client->waitForTexts(1));

        // Once one has closed, a controller is served again.
        clients.front()->socket().close();
        ASSERT_TRUE(WaitUntil([&] { return mServer.openConnectionCount() == kCap - 1; }));
        TestClient next;
        ASSERT_TRUE(next.open(mPort));
        mServer.sendJSONrpc(QStringLiteral("served"));
        ASSERT_TRUE(next.waitForTexts(1));
        EXPECT_EQ(next.texts.back(), QStringLiteral("served"));
        next.socket().close();
        clients.clear();
        handshakes.clear();
        ASSERT_TRUE(WaitUntil([&] { return mServer.openConnectionCount() == 0; }));
    }
}

TEST_F(WebsocketServerConnectionLimits, AHandshakeThatCompletesOnceTheClientsPlacesAreTakenIsRefused)
{
    mServer.setClientLimit(1);
    RawClient first;
    RawClient second;
    ASSERT_TRUE(first.connectOnly(mPort));
    ASSERT_TRUE(second.connectOnly(mPort));
    ASSERT_TRUE(WaitUntil([&] { return mServer.openConnectionCount() == 2; }));

    ASSERT_TRUE(first.sendUpgrade(mPort));
    ASSERT_TRUE(first.readResponseHead().startsWith("HTTP/1.1 101"));
    ASSERT_TRUE(WaitUntil([&] { return mServer.clientCount() == 1; }));

    // The second completes its request when the one place is taken: it gets
    // no upgrade, and the first is served on.
    const int refusedBefore = mServer.refusedConnectionCount();
    ASSERT_TRUE(second.sendUpgrade(mPort));
    EXPECT_FALSE(second.readResponseHead().startsWith("HTTP/1.1 101"));
    EXPECT_TRUE(second.waitForEnd());
    EXPECT_EQ(mServer.refusedConnectionCount(), refusedBefore + 1);
    EXPECT_EQ(mServer.clientCount(), 1);
    mServer.sendJSONrpc(QStringLiteral("served"));
    RawFrame frame;
    ASSERT_TRUE(first.readFrame(frame));
    EXPECT_EQ(frame.payload, QByteArray("served"));
}

TEST_F(WebsocketServerConnectionLimits, TheOldestHandshakeUnderWayMakesRoomForANewConnection)
{
    EXPECT_EQ(ZRMXWebsocketServer::kMaxHandshakes, 32);
    constexpr int kAllowance = 3;
    mServer.setHandshakeLimit(kAllowance);
    // A client whose handshake completed keeps its place.
    TestClient client;
    ASSERT_TRUE(client.open(mPort));
    std::vector<std::unique_ptr<RawClient>> underWay;
    for (int i = 0; i < kAllowance; ++i)
    {
        underWay.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(underWay.back()->connectOnly(mPort)) << i;
        // Begun in this order.
        ASSERT_TRUE(WaitUntil([&] { return mServer.openConnectionCount() == 1 + i + 1; })) << i;
    }

    // A controller beyond the allowance closes the oldest under way, and is
    // served.
    const int displacedBefore = mServer.displacedHandshakeCount();
    TestClient controller;
    ASSERT_TRUE(controller.open(mPort));
    EXPECT_EQ(mServer.displacedHandshakeCount(), displacedBefore + 1);
    EXPECT_TRUE(underWay[0]->waitForEnd());
    for (int i = 1; i < kAllowance; ++i)
        EXPECT_FALSE(underWay[i]->isEnded()) << i;
    EXPECT_EQ(mServer.refusedConnectionCount(), 0);
    mServer.sendJSONrpc(QStringLiteral("both"));
    EXPECT_TRUE(client.waitForTexts(1));
    EXPECT_TRUE(controller.waitForTexts(1));

    // The newer ones under way can still complete their handshakes.
    ASSERT_TRUE(underWay[1]->sendUpgrade(mPort));
    EXPECT_TRUE(underWay[1]->readResponseHead().startsWith("HTTP/1.1 101"));
    EXPECT_TRUE(WaitUntil([&] { return mServer.clientCount() == 3; }));
}

TEST_F(WebsocketServerConnectionLimits, AnotherUsersConnectionIsClosedBeforeItsHandshakeAndTakesNoPlace)
{
    mServer.setClientLimit(1);
    // The owner the lookup tells while `foreign` is set; this user's
    // otherwise.
    std::atomic<bool> foreign{false};
    std::atomic<long> foreignOwner{-1};
    mServer.setPeerUidLookup(
        [&](QTcpSocket*) { return foreign.load() ? foreignOwner.load() : static_cast<long>(::getuid()); });
    struct Case
    {
        const char* name;
        long owner;
    };
    for (const Case& c : {Case{"another user", static_cast<long>(::getuid()) + 1}, Case{"owner unknown", -1}})
    {
        SCOPED_TRACE(c.name);
        mixora::test::AppLogCapture log;
        foreignOwner = c.owner;
        foreign = true;
        constexpr int kForeign = 5;
        const int otherBefore = mServer.otherUserConnectionCount();
        std::vector<std::unique_ptr<RawClient>> others;
        for (int i = 0; i < kForeign; ++i)
        {
            others.push_back(std::make_unique<RawClient>());
            ASSERT_TRUE(others.back()->connectAndUpgrade(mPort)) << i;
        }
        ASSERT_TRUE(WaitUntil([&] { return mServer.otherUserConnectionCount() == otherBefore + kForeign; }));
        foreign = false;
        // Each was closed without an answer to its request.
        for (auto& other : others)
        {
            EXPECT_TRUE(other->readResponseHead().isEmpty());
            EXPECT_TRUE(other->waitForEnd());
        }
        EXPECT_EQ(mServer.openConnectionCount(), 0);
        EXPECT_EQ(mServer.refusedConnectionCount(), 0);
        EXPECT_TRUE(log.LinesWith("ZRMXWebsocketServer").empty());

        // The one place is free for a controller of this user.
        TestClient controller;
        ASSERT_TRUE(controller.open(mPort));
        mServer.sendJSONrpc(QStringLiteral("served"));
        EXPECT_TRUE(controller.waitForTexts(1));
        controller.socket().close();
        ASSERT_TRUE(WaitUntil([&] { return mServer.openConnectionCount() == 0; }));
    }
    mServer.setPeerUidLookup(nullptr);
}

TEST_F(WebsocketServerConnectionLimits, UnfinishedMessagesHoldABoundedShareTogether)
{
    // Messages begun in frames just under 1 MiB each and never finished.
    const QByteArray part(1000 * 1000, 'u');
    const int heldAtMost = static_cast<int>(ZRMXWebsocketServer::kMaxUnfinishedIncomingBytes / part.size());
    std::vector<std::unique_ptr<RawClient>> holders;
    for (int i = 0; i < heldAtMost; ++i)
    {
        holders.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(holders.back()->connectAndUpgrade(mPort));
        ASSERT_FALSE(holders.back()->readResponseHead().isEmpty());
        ASSERT_TRUE(holders.back()->send(ClientFrame(1, part, false)));
    }
    ASSERT_TRUE(WaitUntil(
        [&] { return mServer.unfinishedIncomingBytes() == static_cast<quint64>(heldAtMost) * part.size(); }));

    // The next one beyond the total is closed; the others are kept.
    RawClient beyond;
    ASSERT_TRUE(beyond.connectAndUpgrade(mPort));
    ASSERT_FALSE(beyond.readResponseHead().isEmpty());
    ASSERT_TRUE(beyond.send(ClientFrame(1, part, false)));
    EXPECT_TRUE(beyond.waitForEnd());
    EXPECT_EQ(mServer.unfinishedIncomingBytes(), static_cast<quint64>(heldAtMost) * part.size());

    // A whole message still passes meanwhile, however full the total.
    TestClient controller;
    ASSERT_TRUE(controller.open(mPort));
    controller.socket().sendTextMessage(QStringLiteral("whole"));
    ASSERT_TRUE(controller.waitForTexts(1));
    EXPECT_EQ(controller.texts.back(), QStringLiteral("whole"));

    // What a closed connection held is given back.
    holders.clear();
    EXPECT_TRUE(WaitUntil([&] { return mServer.unfinishedIncomingBytes() == 0; }));
}

TEST_F(WebsocketServerConnectionLimits, HalfFinishedHandshakesRenewedBeforeTheirDeadlineLeaveTheControllerServed)
{
    // A local process keeps more connections than the cap in their handshake:
    // each sends half a request line, and one that the server has ended (its
    // deadline passed, or it made room) is opened again before the
    // controller's next attempt.
    constexpr int kHalfFinished = 70;
    constexpr int kAttempts = 10;
    std::vector<std::unique_ptr<RawClient>> halfFinished(kHalfFinished);
    int served = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        for (auto& connection : halfFinished)
        {
            if (connection != nullptr && !connection->isEnded())
                continue;
            connection = std::make_unique<RawClient>();
            ASSERT_TRUE(connection->connectOnly(mPort));
            connection->send("GET / HT");
        }
        // The server takes connections in the order they came: the
        // controller's comes after every one above.
        TestClient controller;
        if (!controller.open(mPort))
            continue;
        controller.socket().sendTextMessage(QStringLiteral("attempt %1").arg(attempt));
        served += controller.waitForTexts(1) ? 1 : 0;
    }
    EXPECT_GE(served, kAttempts - 1);
    // They made room for the controller; none was refused.
    EXPECT_GT(mServer.displacedHandshakeCount(), 0);
    EXPECT_EQ(mServer.refusedConnectionCount(), 0);
}
