/*
 * Helpers for the websocket server tests: a single application object, loopback port ranges that
 * are free to bind, listeners that hold ports taken, and two kinds of client. `TestClient` drives
 * a `QWebSocket` and records what arrives through its signals, so its waits must let events be
 * processed. `RawClient` uses a blocking POSIX socket to send hand-made handshakes and frames and
 * read raw bytes back, with each wait capped at `kRawWaitMs`. `ClientFrame` builds the masked
 * frames a `RawClient` sends, and `readFrame` parses the server's frames.
 */
#include "WebsocketServerTestSupport.h"

#include <QCoreApplication>
#include <QUrl>

#include <fstream>
#include <random>

#include "support/LoopbackPort.h"

namespace websockettest
{

// `argc` and `argv` are static because `QCoreApplication` keeps referring to them for as long as
// it exists. The object is made once and never deleted, and later calls do nothing.
void Application()
{
    static int argc = 1;
    static char name[] = "tests_app_websocket";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
}

namespace
{

// The first port of the system's ephemeral range: the ports that connect()
// and a bind to port 0 hand out start there.
int FirstEphemeralPort()
{
    // The file holds the low and high ends of the range; when it cannot be read, or low is not
    // positive, 32768 is used instead.
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    int high = 0;
    if (range >> low >> high && low > 0)
        return low;
    return 32768;
}

// Whether the ports from `first` on are all free now (taken and let go).
bool RangeIsFree(int first, int count)
{
    // Each port is bound in turn, and all of them close when `probe` goes out of scope. A true
    // result only means the ports were free just now.
    PortBlocker probe;
    for (int i = 0; i < count; ++i)
        if (!probe.take(static_cast<quint16>(first + i)))
            return false;
    return true;
}

} // namespace

quint16 FreeLoopbackRange(int count)
{
    // Below the ephemeral range, so that no other process's connection or
    // listener is given one of these ports while a test frees and binds it
    // again (a client's connection, or its TIME_WAIT afterwards, would hold
    // it for up to a minute); above the program's own ports (1824 to 1834,
    // 28198 for the single-instance channel, which the range skips).
    constexpr int kLowest = 10000;
    constexpr int kInstancePort = 28198;
    const int end = FirstEphemeralPort();
    std::mt19937 random(std::random_device{}());
    // Draws `first` from 10000 to `end - count`, so the last port, `first + count - 1`, stays
    // below the ephemeral range; e.g. with end 32768 and count 4, the range can reach at most
    // 32764..32767. The loop is skipped when there is no room.
    for (int attempt = 0; attempt < 50 && end - count > kLowest; ++attempt)
    {
        const int first = std::uniform_int_distribution<int>(kLowest, end - count)(random);
        // True when the range overlaps 28198, e.g. count 4 from 28196 covers 28196..28199.
        const bool holdsInstancePort = first <= kInstancePort && kInstancePort < first + count;
        if (!holdsInstancePort && RangeIsFree(first, count))
            return static_cast<quint16>(first);
    }
    // A system whose ephemeral range leaves no room below it: ports the
    // kernel hands out now.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        // Each port the kernel hands out is tried as the start, and the range must still end
        // within 16-bit port numbers.
        const quint16 first = mixora::apptest::FreeLoopbackPort();
        if (first != 0 && first <= 65535 - count && RangeIsFree(first, count))
            return first;
    }
    // 0 means no range was found; every caller asserts that the result is not zero.
    return 0;
}

// The listener stays alive in `mServers` until `release` or the blocker's destruction. A failed
// bind stores nothing and returns false.
bool PortBlocker::take(quint16 port, const QHostAddress& address)
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, port))
        return false;
    mServers.push_back(std::move(server));
    return true;
}

// Closes and drops only the first listener on that port; an unknown port is ignored.
void PortBlocker::release(quint16 port)
{
    for (auto it = mServers.begin(); it != mServers.end(); ++it)
    {
        if ((*it)->serverPort() == port)
        {
            (*it)->close();
            mServers.erase(it);
            return;
        }
    }
}

// Returns whether the server listened before `WaitUntil` gave up; `init` alone returns before the
// port is bound.
bool StartOn(ZRMXWebsocketServer& server, int firstPort, int lastPort)
{
    server.init(firstPort, lastPort);
    return WaitUntil([&] { return server.isListening(); });
}

// Counting errors and disconnects lets `open` tell a failed attempt from one that is still under
// way.
TestClient::TestClient()
{
    QObject::connect(&mSocket, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { texts.push_back(text); });
    QObject::connect(&mSocket, &QWebSocket::disconnected, [this] { ++disconnects; });
    QObject::connect(&mSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                     [this](QAbstractSocket::SocketError) { ++errors; });
}

bool TestClient::open(int port)
{
    // Compared against the counts from before the call, so errors from an earlier connection do
    // not end this wait.
    const int errorsBefore = errors;
    const int disconnectsBefore = disconnects;
    mSocket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    WaitUntil([&] { return isConnected() || errors != errorsBefore || disconnects != disconnectsBefore; });
    return isConnected();
}

bool TestClient::waitForDisconnect()
{
    return WaitUntil([&] { return mSocket.state() == QAbstractSocket::UnconnectedState; });
}

bool TestClient::waitForTexts(size_t count)
{
    return WaitUntil([&] { return texts.size() >= count; });
}

// Sends a request whose reply carries `markerId`. Then it collects the texts from index `from` up
// to the first one containing that id. `received` is rebuilt on each poll, so on success it holds
// exactly the texts that came before the reply.
bool TestClient::textsUntilMarker(size_t from, int markerId, std::vector<std::string>& received)
{
    mSocket.sendTextMessage(
        QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"getApplicationInfo\",\"id\":%1}").arg(markerId));
    const std::string marker = "\"id\":" + std::to_string(markerId);
    return WaitUntil(
        [&]
        {
            received.clear();
            for (size_t i = from; i < texts.size(); ++i)
            {
                const std::string text = texts[i].toStdString();
                if (text.find(marker) != std::string::npos)
                    return true;
                received.push_back(text);
            }
            return false;
        });
}

} // namespace websockettest

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace websockettest
{

namespace
{
// The longest any single `poll` in `RawClient` waits before a read is treated as failed.
constexpr int kRawWaitMs = 20000;
}

RawClient::~RawClient()
{
    close();
}

// Closes any earlier socket first. A positive `receiveBuffer` is set before `connect`, so it is
// already in place when the connection is made. The `connect` call blocks until TCP connects or
// fails.
bool RawClient::connectOnly(int port, int receiveBuffer)
{
    close();
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (mFd < 0)
        return false;
    if (receiveBuffer > 0)
        ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        close();
        return false;
    }
    return true;
}

// The upgrade is sent only if the connection succeeded.
bool RawClient::connectAndUpgrade(int port, const QByteArray& extraHeaders, int receiveBuffer)
{
    return connectOnly(port, receiveBuffer) && sendUpgrade(port, extraHeaders);
}

bool RawClient::sendUpgrade(int port, const QByteArray& extraHeaders)
{
    // Each header in `extraHeaders` must end in its own CRLF, since only the blank line that ends
    // the head is added after them.
    const QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                               extraHeaders + "\r\n";
    return send(request);
}

// Returns an empty array on a 20 s silence, on a closed connection or on an error, so callers can
// test with `isEmpty`.
QByteArray RawClient::readResponseHead()
{
    QByteArray head;
    while (mFd >= 0 && !head.endsWith("\r\n\r\n"))
    {
        pollfd entry{mFd, POLLIN, 0};
        if (::poll(&entry, 1, kRawWaitMs) <= 0)
            return QByteArray();
        char byte = 0;
        // One byte at a time: nothing after the head is taken.
        if (::recv(mFd, &byte, 1, 0) != 1)
            return QByteArray();
        head.append(byte);
    }
    return head;
}

// Reads and discards data until the peer closes (0) or a hard error occurs; false means 20 s
// passed with nothing read, so the connection was still open.
bool RawClient::waitForEnd()
{
    char buffer[65536];
    while (mFd >= 0)
    {
        pollfd entry{mFd, POLLIN, 0};
        if (::poll(&entry, 1, kRawWaitMs) <= 0)
            return false;
        const ssize_t got = ::recv(mFd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
    return false;
}

// Never blocks: pending bytes are drained, then EAGAIN means the connection is still open, while 0
// or another error means it has ended.
bool RawClient::isEnded()
{
    char buffer[4096];
    for (;;)
    {
        if (mFd < 0)
            return true;
        const ssize_t got = ::recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

// Loops because `recv` may return fewer bytes than asked; EINTR retries, while a close or error
// before `size` bytes returns false.
bool RawClient::readExactly(char* into, size_t size)
{
    while (mFd >= 0 && size > 0)
    {
        pollfd entry{mFd, POLLIN, 0};
        if (::poll(&entry, 1, kRawWaitMs) <= 0)
            return false;
        const ssize_t got = ::recv(mFd, into, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return size == 0;
}

// The frame head is decoded bit by bit. A 7-bit length of 126 or 127 means a 2- or 8-byte
// big-endian length follows, e.g. 126 then bytes 0x01 0x00 gives 256.
bool RawClient::readFrame(RawFrame& frame)
{
    unsigned char head[2] = {};
    if (!readExactly(reinterpret_cast<char*>(head), 2))
        return false;
    frame.final = (head[0] & 0x80) != 0;
    frame.opcode = head[0] & 0x0f;
    frame.masked = (head[1] & 0x80) != 0;
    quint64 length = head[1] & 0x7f;
    frame.extendedLengthBytes = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (frame.extendedLengthBytes > 0)
    {
        unsigned char extended[8] = {};
        if (!readExactly(reinterpret_cast<char*>(extended), static_cast<size_t>(frame.extendedLengthBytes)))
            return false;
        length = 0;
        for (int i = 0; i < frame.extendedLengthBytes; ++i)
            length = (length << 8) | extended[i];
    }
    char mask[4] = {};
    if (frame.masked && !readExactly(mask, 4))
        return false;
    // Far above anything a test sends: a broken header ends the read.
    if (length > 64 * 1024 * 1024)
        return false;
    frame.payload.resize(static_cast<int>(length));
    if (!readExactly(frame.payload.data(), static_cast<size_t>(length)))
        return false;
    if (frame.masked)
        for (int i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = static_cast<char>(frame.payload[i] ^ mask[i % 4]);
    return true;
}

bool RawClient::send(const QByteArray& bytes)
{
    int at = 0;
    while (mFd >= 0 && at < bytes.size())
    {
        // `MSG_NOSIGNAL` turns writing to a peer that has closed into an error return instead of a
        // SIGPIPE that would end the test process.
        const ssize_t sent = ::send(mFd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
        if (sent < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += static_cast<int>(sent);
    }
    // False when the socket was never open or was closed, even if `bytes` is empty.
    return mFd >= 0;
}

// Safe to call repeatedly; `mFd` is -1 afterwards, which every reader checks.
void RawClient::close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

// Builds a masked client frame. For example, "hello" as a final text frame (opcode 1) starts 0x81,
// 0x85. A payload of 1000000 bytes is 65536 or more, so it is marked 127 and followed by an 8-byte
// length.
QByteArray ClientFrame(int opcode, const QByteArray& payload, bool final)
{
    QByteArray frame;
    frame.append(static_cast<char>((final ? 0x80 : 0x00) | (opcode & 0x0f)));
    const quint64 length = static_cast<quint64>(payload.size());
    if (length < 126)
    {
        frame.append(static_cast<char>(0x80 | length));
    }
    else if (length < 65536)
    {
        frame.append(static_cast<char>(0x80 | 126));
        frame.append(static_cast<char>(length >> 8));
        frame.append(static_cast<char>(length & 0xff));
    }
    else
    {
        frame.append(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(static_cast<char>((length >> shift) & 0xff));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (int i = 0; i < payload.size(); ++i)
        frame.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    return frame;
}

} // namespace websockettest
