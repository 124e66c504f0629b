// The running program's control server as a local process would wear it
// down: under a low descriptor limit it holds more WebSocket connections
// open than the program has descriptors, and the microphone is unplugged and
// plugged in again meanwhile. The program serves on (its threads still find
// descriptors), a controller is served once the held connections have
// closed, and the close command of the single-instance channel ends it with
// 0. A process of another user that holds connections keeps no controller
// out and never sees the mixer.

#include "ZRMXWebsocketServer.h"
#include "support/ControlSocket.h"
#include "support/IpcFrames.h"
#include "support/LoopbackPort.h"
#include "support/OtherUserProcess.h"
#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using programtest::kProcessWaitMs;
using programtest::WaitUntil;

using mixora::apptest::ConnectToLoopback;
using programtest::Ended;
using programtest::kUpgradeRequest;
using programtest::TextFrame;

// A connection that asks for the upgrade and then only holds on: it ends up
// upgraded (the server answered 101) or refused (the server ended it).
class HeldConnection
{
public:
    enum class State
    {
        Connecting,
        WaitingForAnswer,
        Upgraded,
        Refused
    };

    explicit HeldConnection(quint16 port) : mFd(ConnectToLoopback(port, false))
    {
        if (mFd < 0)
            mState = State::Refused;
    }
    ~HeldConnection() { close(); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    State state() const { return mState; }
    bool settled() const { return mState == State::Upgraded || mState == State::Refused; }
    short events() const { return mState == State::Connecting ? POLLOUT : POLLIN; }
    int fd() const { return mFd; }

    // One step, once poll has found the socket ready.
    void step()
    {
        if (mState == State::Connecting)
        {
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(mFd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0 ||
                ::send(mFd, kUpgradeRequest.constData(), static_cast<size_t>(kUpgradeRequest.size()), MSG_NOSIGNAL) !=
                    kUpgradeRequest.size())
                mState = State::Refused;
            else
                mState = State::WaitingForAnswer;
            return;
        }
        char buffer[512];
        const ssize_t got = ::recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got <= 0)
        {
            mState = State::Refused;
            return;
        }
        if (mState != State::WaitingForAnswer)
            return; // frames after the upgrade (notifications) are dropped
        mHead.append(buffer, static_cast<int>(got));
        if (mHead.contains("\r\n\r\n"))
            mState = mHead.startsWith("HTTP/1.1 101") ? State::Upgraded : State::Refused;
    }

    void close()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }

private:
    int mFd = -1;
    State mState = State::Connecting;
    QByteArray mHead;
};

// Steps the connections until every one has settled; false when givesUp()
// held first or it took longer than the generous bound.
bool SettleAll(std::vector<std::unique_ptr<HeldConnection>>& connections, const std::function<bool()>& givesUp)
{
    return WaitUntil(
        [&]
        {
            std::vector<pollfd> ready;
            std::vector<HeldConnection*> owners;
            for (auto& connection : connections)
                if (!connection->settled())
                {
                    ready.push_back(pollfd{connection->fd(), connection->events(), 0});
                    owners.push_back(connection.get());
                }
            if (ready.empty() || givesUp())
                return true;
            if (::poll(ready.data(), ready.size(), 20) > 0)
                for (size_t i = 0; i < ready.size(); ++i)
                    if (ready[i].revents != 0)
                        owners[i]->step();
            return false;
        });
}

// One controller's try: upgrade, ask "getApplicationInfo" and read until
// its answer comes (notifications may come before). False when the server
// refused the connection or ended it.
bool ControllerServed(quint16 port)
{
    const int fd = ConnectToLoopback(port, true);
    if (fd < 0)
        return false;
    const timeval limit{kProcessWaitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const QByteArray request = TextFrame(R"({"jsonrpc":"2.0","method":"getApplicationInfo","id":4711})");
    QByteArray received;
    bool served = ::send(fd, kUpgradeRequest.constData(), static_cast<size_t>(kUpgradeRequest.size()),
                         MSG_NOSIGNAL) == kUpgradeRequest.size();
    bool upgraded = false;
    while (served)
    {
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
        {
            served = false;
            break;
        }
        received.append(buffer, static_cast<int>(got));
        if (!upgraded && received.contains("\r\n\r\n"))
        {
            upgraded = received.startsWith("HTTP/1.1 101");
            served = upgraded && ::send(fd, request.constData(), static_cast<size_t>(request.size()),
                                        MSG_NOSIGNAL) == request.size();
        }
        if (upgraded && received.contains("\"id\":4711") && received.contains("\"appId\":\"zrmx\""))
            break;
    }
    ::close(fd);
    return served;
}

// A process of another user that holds connections to the control server:
// each hold() opens again the connections the server ended, waits until
// every one is upgraded or refused and reports how many are upgraded.
class OtherUserHolder
{
public:
    OtherUserHolder(quint16 port, int count)
        : mChild(mixora::test::kNobodyUid, mixora::test::kNoGroupGid,
                 [port, count](int fromParent, int toParent)
                 {
                     std::vector<std::unique_ptr<HeldConnection>> held(static_cast<size_t>(count));
                     char command = 0;
                     while (::read(fromParent, &command, 1) == 1)
                     {
                         for (auto& connection : held)
                             if (connection == nullptr || connection->state() == HeldConnection::State::Refused)
                                 connection = std::make_unique<HeldConnection>(port);
                         int upgraded = -1;
                         if (SettleAll(held, [] { return false; }))
                         {
                             upgraded = 0;
                             for (const auto& connection : held)
                                 upgraded += connection->state() == HeldConnection::State::Upgraded ? 1 : 0;
                         }
                         if (::write(toParent, &upgraded, sizeof upgraded) != static_cast<ssize_t>(sizeof upgraded))
                             return;
                     }
                 })
    {
    }

    // The connections upgraded once all have settled; -1 when the child
    // failed or did not answer in time.
    int hold()
    {
        int upgraded = -1;
        if (!mChild.send('h') || !mChild.receive(&upgraded, sizeof upgraded, kProcessWaitMs))
            return -1;
        return upgraded;
    }

private:
    mixora::test::OtherUserProcess mChild;
};

class MixoraProgramControlConnections : public programtest::ProgramProcessFixture
{
protected:
    void TearDown() override
    {
        if (mControl >= 0)
            ::close(mControl);
        ProgramProcessFixture::TearDown();
    }

    int LogCount(const QString& what) const { return mSandbox.Log().count(what); }

    // Starts the program and waits until it mixes with its control server
    // listening on mPort.
    void StartServing()
    {
        mSandbox.Start(mFirst, {});
        ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
        mPort = mSandbox.WaitControlServer(mFirst);
        ASSERT_NE(mPort, 0) << "the program never mixed with its control server listening";
    }

    bool Machine(const char* command) const
    {
        const std::string line = std::string(command) + "\n";
        return ::write(mControl, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }

    int mControl = -1;
    quint16 mPort = 0;
};

TEST_F(MixoraProgramControlConnections, HeldConnectionsUnderFewDescriptorsLeaveTheProgramServing)
{
    const QString control = mSandbox.RootPath(QStringLiteral("control"));
    ASSERT_EQ(::mkfifo(control.toUtf8().constData(), 0600), 0);
    mSandbox.Environment().insert("MIXORA_SIMULATION_CONTROL", control);
    ASSERT_NO_FATAL_FAILURE(StartServing());
    const quint16 port = mPort;
    // The program reads the channel for reading and writing: opening it for
    // writing alone does not block.
    mControl = ::open(control.toUtf8().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(mControl, 0);

    // Few descriptors for the program; more connections than that, each
    // completing its handshake where the server lets it and then holding
    // on.
    const rlimit few{256, 256};
    ASSERT_EQ(::prlimit(static_cast<pid_t>(mFirst.processId()), RLIMIT_NOFILE, &few, nullptr), 0);
    constexpr int kHeld = 300;
    std::vector<std::unique_ptr<HeldConnection>> held;
    for (int i = 0; i < kHeld; ++i)
        held.push_back(std::make_unique<HeldConnection>(port));
    EXPECT_TRUE(SettleAll(held, [this] { return Ended(mFirst); })) << "connections neither served nor refused";
    ASSERT_FALSE(Ended(mFirst)) << "the program ended under the connections";
    int upgraded = 0;
    for (const auto& connection : held)
        upgraded += connection->state() == HeldConnection::State::Upgraded ? 1 : 0;
    EXPECT_GT(upgraded, 0);
    EXPECT_LE(upgraded, ZRMXWebsocketServer::kMaxClients) << "the server holds more connections than its cap";
    RecordProperty("upgraded", upgraded);

    // The microphone goes and comes back: the program starts threads and
    // opens devices for it.
    const QString gone = QStringLiteral("Updating overlay: no microphone connected");
    const QString back = QStringLiteral("Microphone connected");
    const int metering = LogCount(QStringLiteral("start level metering"));
    const int goneBefore = LogCount(gone);
    const int backBefore = LogCount(back);
    ASSERT_TRUE(Machine("unplug"));
    EXPECT_TRUE(WaitUntil([&] { return LogCount(gone) > goneBefore || Ended(mFirst); }));
    ASSERT_FALSE(Ended(mFirst)) << "the program ended when the microphone went";
    ASSERT_TRUE(Machine("plug"));
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            return (LogCount(back) > backBefore && LogCount(QStringLiteral("start level metering")) > metering) ||
                   Ended(mFirst);
        }));
    ASSERT_FALSE(Ended(mFirst)) << "the program ended when the microphone came back";

    // Once the held connections have closed, a controller is served (the
    // server may not have seen all of them close at its first try).
    held.clear();
    EXPECT_TRUE(WaitUntil([&] { return ControllerServed(port) || Ended(mFirst); }))
        << "no controller was served after the held connections closed";
    ASSERT_FALSE(Ended(mFirst));

    // The close command of a second start ends the program with 0.
    const int ipc = ConnectToLoopback(mSandbox.Port(), true);
    ASSERT_GE(ipc, 0);
    const QByteArray quit = programtest::Message("2");
    EXPECT_EQ(::send(ipc, quit.constData(), static_cast<size_t>(quit.size()), MSG_NOSIGNAL), quit.size());
    EXPECT_TRUE(mFirst.waitForFinished(kProcessWaitMs)) << "the close command was not served";
    ::close(ipc);
    EXPECT_EQ(mFirst.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mFirst.exitCode(), 0);
}

TEST_F(MixoraProgramControlConnections, AnotherUsersConnectionsKeepNoControllerOut)
{
    if (!mixora::test::CanRunAsOtherUser())
        GTEST_SKIP() << "needs root to run a process under another user id";
    ASSERT_NO_FATAL_FAILURE(StartServing());
    // More connections than the cap, held by "nobody" and opened again as
    // soon as the server ends them.
    constexpr int kHeld = 80;
    constexpr int kAttempts = 10;
    OtherUserHolder holder(mPort, kHeld);
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(holder.hold(), 0) << "another user's connection was upgraded";
        EXPECT_TRUE(ControllerServed(mPort)) << "the controller was refused";
        ASSERT_FALSE(Ended(mFirst));
    }
}

} // namespace
