// The program's single-instance channel as a local process would wear it
// down: more connections than the program has descriptors, connections that
// never bring a whole message, floods of commands before a quit, and a
// second start on a machine with more than 1,024 processes.

#include "ZRMXIpcServer.h"
#include "support/ControlSocket.h"
#include "support/LoopbackPort.h"
#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"
#include "support/IpcFrames.h"
#include "support/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstring>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using programtest::kProcessWaitMs;
using programtest::WaitUntil;

// What the first instance logs when it brings its window up.
const QString kOpened = QStringLiteral("Main window opened and raised");

using mixora::apptest::ConnectToLoopback;
using programtest::Message;
using programtest::Repeated;


bool SendAll(int fd, const QByteArray& bytes)
{
    qint64 at = 0;
    while (at < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

// Whether the other end has closed the socket (what it sent is dropped).
bool ClosedByPeer(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char scratch[256];
    const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// A value in kB of /proc/<pid>/status ("VmHWM", "VmRSS"); -1 when unknown.
long StatusKb(qint64 pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(static_cast<int>(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

int Count(const QString& text, const QString& what)
{
    return text.count(what);
}

// Many sleeping processes, ended when the object goes.
class Sleepers
{
public:
    explicit Sleepers(int count)
    {
        char sleep[] = "sleep";
        char seconds[] = "300";
        char* argv[] = {sleep, seconds, nullptr};
        for (int i = 0; i < count; ++i)
        {
            pid_t pid = 0;
            if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0)
                break;
            mPids.push_back(pid);
        }
    }
    ~Sleepers()
    {
        for (pid_t pid : mPids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : mPids)
            ::waitpid(pid, nullptr, 0);
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;
    size_t size() const { return mPids.size(); }

private:
    std::vector<pid_t> mPids;
};

// Process ids in /proc below pid: those the system lists before it.
int ProcessesListedBefore(qint64 pid)
{
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        bool ok = false;
        const qint64 id = entry.toLongLong(&ok);
        count += ok && id < pid ? 1 : 0;
    }
    return count;
}

class MixoraProgramIpc : public programtest::ProgramProcessFixture
{
protected:
    void TearDown() override
    {
        for (int fd : mSockets)
            ::close(fd);
        mSockets.clear();
        ProgramProcessFixture::TearDown();
    }

    void StartFirst()
    {
        mSandbox.Start(mFirst, {});
        ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
        ASSERT_TRUE(mSandbox.WaitListening(mFirst)) << "the first start never listened on its IPC port";
    }

    int Open()
    {
        const int fd = ConnectToLoopback(mSandbox.Port(), true);
        if (fd >= 0)
            mSockets.push_back(fd);
        return fd;
    }

    // A second start brings the first window up and ends with 0.
    void ExpectSecondStartServed()
    {
        const int before = Count(mSandbox.Log(), kOpened);
        EXPECT_EQ(mSandbox.Run({}), 0) << "the second start did not end";
        EXPECT_TRUE(WaitUntil([&] { return Count(mSandbox.Log(), kOpened) > before; }))
            << "the first instance never served the second start";
    }

    // Quits the first instance through a close-all start: it saves its
    // settings and ends with 0.
    void ExpectCleanQuit()
    {
        ASSERT_TRUE(!QFile::exists(mSandbox.SettingsFile()) || QFile::remove(mSandbox.SettingsFile()));
        EXPECT_EQ(mSandbox.CloseAll(mFirst), 0) << "the first start did not quit";
        EXPECT_TRUE(QFile::exists(mSandbox.SettingsFile())) << "nothing saved";
    }

    std::vector<int> mSockets;
};

TEST_F(MixoraProgramIpc, MoreConnectionsThanDescriptorsLeaveTheProgramServing)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    // The program gets few descriptors, the other process holds more
    // connections than that.
    const rlimit few{256, 256};
    ASSERT_EQ(::prlimit(static_cast<pid_t>(mFirst.processId()), RLIMIT_NOFILE, &few, nullptr), 0);
    constexpr int kHeld = 280;
    for (int i = 0; i < kHeld; ++i)
        ASSERT_GE(Open(), 0) << "connection " << i;

    // The program keeps only its allowance open: the oldest go.
    const int mustClose = kHeld - ZRMXIpcServer::kMaxConnections;
    std::vector<bool> closed(mSockets.size(), false);
    int closedCount = 0;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            for (size_t i = 0; i < mSockets.size(); ++i)
                if (!closed[i] && ClosedByPeer(mSockets[i]))
                {
                    closed[i] = true;
                    ++closedCount;
                }
            return closedCount >= mustClose || mFirst.state() == QProcess::NotRunning;
        }))
        << closedCount << " closed";
    ASSERT_EQ(mFirst.state(), QProcess::Running) << "the program ended under the connections";
    EXPECT_TRUE(closed[0]) << "the oldest connection is still open";

    ExpectSecondStartServed();
    ExpectCleanQuit();
}

TEST_F(MixoraProgramIpc, ConnectionsWithoutAWholeMessageAreClosed)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    const int silent = Open();
    const int halfLength = Open();
    const int halfPayload = Open();
    ASSERT_GE(silent, 0);
    ASSERT_GE(halfLength, 0);
    ASSERT_GE(halfPayload, 0);
    ASSERT_TRUE(SendAll(halfLength, QByteArray("\0\0", 2)));
    ASSERT_TRUE(SendAll(halfPayload, Message("12").left(5)));
    EXPECT_TRUE(
        WaitUntil([&] { return ClosedByPeer(silent) && ClosedByPeer(halfLength) && ClosedByPeer(halfPayload); }))
        << "a connection without a whole message stayed open";

    ExpectSecondStartServed();
    ExpectCleanQuit();
}

TEST_F(MixoraProgramIpc, AFloodOfCommandsCostsLittleAndAQuitBehindItIsServed)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    const long residentBefore = StatusKb(mFirst.processId(), "VmRSS");
    ASSERT_GT(residentBefore, 0);
    const int fd = Open();
    ASSERT_GE(fd, 0);
    // 2,000,000 requests to open the window and as many that mean nothing
    // (a fifth of that under a sanitizer, which reads them many times
    // slower).
    constexpr int kRepeats = programtest::kSanitized ? 400000 : 2000000;
    ASSERT_TRUE(SendAll(fd, Repeated("1", kRepeats)));
    ASSERT_TRUE(SendAll(fd, Repeated("0", kRepeats / 2) + Repeated("x", kRepeats / 2)));
    // All but what the kernel holds has been read by now.
    const long peak = StatusKb(mFirst.processId(), "VmHWM");
    ASSERT_TRUE(SendAll(fd, Message("2")));
    EXPECT_TRUE(mFirst.waitForFinished(kProcessWaitMs)) << "the quit behind the flood was not served";
    EXPECT_EQ(mFirst.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mFirst.exitCode(), 0);
    EXPECT_LT(peak, residentBefore + 200 * 1024) << "peak resident kB " << peak << " from " << residentBefore;
    // The repeats were served as one request while one waited, and logged as
    // often as they were served.
    const int opened = Count(mSandbox.Log(), kOpened);
    EXPECT_GE(opened, 1);
    EXPECT_LT(opened, kRepeats / 2);
    RecordProperty("window_opened", opened);
    EXPECT_TRUE(QFile::exists(mSandbox.SettingsFile()));
}

TEST_F(MixoraProgramIpc, AQuitIsServedWhileAConnectionStreamsCommandsThatMeanNothing)
{
    struct Case
    {
        const char* name;
        bool sameConnection; // the "2" follows the stream on its connection
    };
    // At least 40 MB of "0" first: a good part of a second's stream.
    constexpr qint64 kStreamBytes = 40 * 1024 * 1024;
    for (const Case& c : {Case{"same connection", true}, Case{"another start", false}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartFirst());
        const int fd = ConnectToLoopback(mSandbox.Port(), true);
        ASSERT_GE(fd, 0);
        const QByteArray chunk = Repeated("0", 8192);
        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> stop{false};
        std::atomic<qint64> written{0};
        std::atomic<qint64> quitSentMs{-1};
        // The stream ends when the program closes the connection, or when
        // the test shuts the socket down.
        std::thread streamer(
            [&]
            {
                while (!stop)
                {
                    if (c.sameConnection && written >= kStreamBytes)
                    {
                        if (SendAll(fd, Message("2")))
                            quitSentMs = clock.elapsed();
                        return;
                    }
                    if (!SendAll(fd, chunk))
                        return;
                    written += chunk.size();
                }
            });
        bool ended = false;
        if (c.sameConnection)
        {
            EXPECT_TRUE(WaitUntil([&] { return quitSentMs >= 0 || mFirst.waitForFinished(0); }));
        }
        else
        {
            EXPECT_TRUE(WaitUntil([&] { return written >= kStreamBytes || mFirst.waitForFinished(0); }));
            quitSentMs = clock.elapsed();
            EXPECT_EQ(mSandbox.Run({QStringLiteral("-close_all_instances")}), 0);
        }
        ended = mFirst.waitForFinished(kProcessWaitMs);
        const qint64 servedMs = clock.elapsed() - quitSentMs;
        stop = true;
        ::shutdown(fd, SHUT_RDWR);
        streamer.join();
        ::close(fd);
        ASSERT_TRUE(ended) << "the quit was not served";
        EXPECT_EQ(mFirst.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(mFirst.exitCode(), 0);
        RecordProperty(c.sameConnection ? "quit_same_connection_ms" : "quit_another_start_ms",
                       static_cast<int>(servedMs));
    }
}

TEST_F(MixoraProgramIpc, ASecondStartFindsTheFirstAmongMoreThan1024Processes)
{
    Sleepers sleepers(1100);
    ASSERT_EQ(sleepers.size(), 1100u);
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    // The first instance comes after more than 1,024 others in the list
    // (unless process ids wrapped around meanwhile).
    if (ProcessesListedBefore(mFirst.processId()) <= 1024)
        GTEST_SKIP() << "process ids wrapped around: the first instance is listed early";
    ExpectSecondStartServed();
    ExpectCleanQuit();
}

} // namespace
