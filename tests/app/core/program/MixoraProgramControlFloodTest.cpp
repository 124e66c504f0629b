// The running program's control server under one controller that sends its
// requests as fast as the loopback takes them, without waiting for the
// answers: the program reads a connection only while few of its requests
// wait for the GUI thread, so that what waits stays bounded whatever the
// client's pace, and a quit asked on the single-instance channel meanwhile
// is served behind those few, not behind the whole flood. Every request the
// program took is answered, in order.

#include "support/ControlSocket.h"
#include "support/IpcFrames.h"
#include "support/LoopbackPort.h"
#include "support/ProgramProcess.h"
#include "support/ProgramProcessFixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using mixora::apptest::ConnectToLoopback;
using programtest::kProcessWaitMs;

// The flood: more requests than the program serves in the test's time.
constexpr int kRequests = 2000000;
constexpr int kRequestsPerSend = 1000;
// The quit is asked once this many have been answered.
constexpr long long kAnsweredBeforeQuit = 100000;
// Answers that may still come after the quit was asked: those the GUI
// thread had waiting when the quit reached it (a few), and those it served
// while the command travelled there. A program that took the whole flood
// in serves the hundreds of thousands it holds first.
constexpr long long kAnswersAfterQuit = 50000;

std::string Request(int id)
{
    return R"({"jsonrpc":"2.0","method":"getSwitchState","id":)" + std::to_string(id) + "}";
}

// The server's frames as they come over the connection: the ids of the
// answers, in their order (notifications carry none).
class AnswerReader
{
public:
    // Takes bytes in; false when an answer came out of order or a frame
    // cannot be read.
    bool Take(const char* data, size_t size)
    {
        mBytes.append(data, size);
        size_t at = 0;
        for (;;)
        {
            if (mBytes.size() - at < 2)
                break;
            const auto* head = reinterpret_cast<const unsigned char*>(mBytes.data() + at);
            size_t headSize = 2;
            uint64_t length = head[1] & 0x7f;
            if (length == 126)
            {
                headSize = 4;
                if (mBytes.size() - at < headSize)
                    break;
                length = (static_cast<uint64_t>(head[2]) << 8) | head[3];
            }
            else if (length == 127)
                return false; // no answer of this server is that long
            if (mBytes.size() - at < headSize + length)
                break;
            const std::string payload = mBytes.substr(at + headSize, length);
            at += headSize + length;
            if ((head[0] & 0x0f) == 1 && !Answer(payload))
                return false;
        }
        mBytes.erase(0, at);
        return true;
    }

    long long Answered() const { return mAnswered; }

private:
    bool Answer(const std::string& text)
    {
        static const std::string kId = "\"id\":";
        const size_t id = text.find(kId);
        if (id == std::string::npos || text.find("\"result\"") == std::string::npos)
            return true;
        if (std::atoll(text.c_str() + id + kId.size()) != mAnswered)
            return false;
        ++mAnswered;
        return true;
    }

    std::string mBytes;
    long long mAnswered = 0;
};

using MixoraProgramControlFlood = programtest::ProgramProcessFixture;

TEST_F(MixoraProgramControlFlood, AnUnpacedFloodOfRequestsIsHeldBackAndAQuitEndsTheProgram)
{
    mSandbox.Start(mFirst, {});
    ASSERT_TRUE(mFirst.waitForStarted(kProcessWaitMs));
    const quint16 port = mSandbox.WaitControlServer(mFirst);
    ASSERT_NE(port, 0) << "the program never mixed with its control server listening";

    const int fd = ConnectToLoopback(port, true);
    ASSERT_GE(fd, 0);
    const timeval limit{kProcessWaitMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ASSERT_EQ(::send(fd, programtest::kUpgradeRequest.constData(), programtest::kUpgradeRequest.size(), MSG_NOSIGNAL),
              programtest::kUpgradeRequest.size());
    std::string head;
    char byte = 0;
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)
    {
        ASSERT_EQ(::recv(fd, &byte, 1, 0), 1) << "no answer to the upgrade";
        head.push_back(byte);
    }
    ASSERT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;

    // The sender does not wait for answers; only the connection holds it
    // back. It ends when everything is sent or the connection ends.
    std::atomic<int> sent{0};
    std::thread sender(
        [fd, &sent]
        {
            std::string batch;
            for (int first = 0; first < kRequests; first += kRequestsPerSend)
            {
                batch.clear();
                for (int id = first; id < first + kRequestsPerSend; ++id)
                    batch += programtest::TextFrame(QByteArray::fromStdString(Request(id))).toStdString();
                for (size_t at = 0; at < batch.size();)
                {
                    const ssize_t written = ::send(fd, batch.data() + at, batch.size() - at, MSG_NOSIGNAL);
                    if (written <= 0)
                        return;
                    at += static_cast<size_t>(written);
                }
                sent = first + kRequestsPerSend;
            }
        });

    AnswerReader reader;
    bool inOrder = true;
    long long answeredAtQuit = -1;
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break; // the program closed the connection (or the bound passed)
        if (!reader.Take(buffer, static_cast<size_t>(got)))
        {
            inOrder = false;
            break;
        }
        if (answeredAtQuit < 0 && reader.Answered() >= kAnsweredBeforeQuit)
        {
            answeredAtQuit = reader.Answered();
            const int ipc = ConnectToLoopback(mSandbox.Port(), true);
            EXPECT_GE(ipc, 0) << "no connection to the single-instance channel";
            const QByteArray quit = programtest::Message("2");
            EXPECT_EQ(::send(ipc, quit.constData(), static_cast<size_t>(quit.size()), MSG_NOSIGNAL), quit.size());
            if (ipc >= 0)
                ::close(ipc);
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);

    EXPECT_TRUE(inOrder) << "an answer came out of order or was left out after " << reader.Answered();
    ASSERT_GE(answeredAtQuit, 0) << "only " << reader.Answered() << " answers came before the connection ended";
    const long long afterQuit = reader.Answered() - answeredAtQuit;
    RecordProperty("sent", sent.load());
    RecordProperty("answered", static_cast<int>(reader.Answered()));
    RecordProperty("answeredAfterQuit", static_cast<int>(afterQuit));
    EXPECT_LE(afterQuit, kAnswersAfterQuit)
        << "the quit waited behind " << afterQuit << " requests that the program had taken in ("
        << sent.load() << " sent)";
    EXPECT_TRUE(mFirst.waitForFinished(kProcessWaitMs)) << "the quit was not served";
    EXPECT_EQ(mFirst.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mFirst.exitCode(), 0);
}

} // namespace
