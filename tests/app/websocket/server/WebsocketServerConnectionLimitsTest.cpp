// What a local process that opens connections without end, or begins
// messages it never finishes, can take from the transport: no more than its
// cap of connections (the newest beyond is refused, those open are served
// on) and a bounded share of memory.

#include "support/WebsocketServerTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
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
        bool upgraded; // the cap is filled by clients, else by handshakes under way
    };
    for (const Case& c : {Case{"clients", true}, Case{"handshakes under way", false}})
    {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TestClient>> clients;
        std::vector<std::unique_ptr<RawClient>> handshakes;
        for (int i = 0; i < kCap; ++i)
        {
            if (c.upgraded)
            {
                clients.push_back(std::make_unique<TestClient>());
                ASSERT_TRUE(clients.back()->open(mPort)) << i;
            }
            else
            {
                handshakes.push_back(std::make_unique<RawClient>());
                ASSERT_TRUE(handshakes.back()->connectOnly(mPort)) << i;
            }
        }
        ASSERT_TRUE(WaitUntil([&] { return mServer.openConnectionCount() == kCap; }));

        // One more: refused before its handshake, whoever held the others.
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
        if (c.upgraded)
            clients.front()->socket().close();
        else
            handshakes.front()->close();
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
