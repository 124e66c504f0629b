#pragma once

// Test support for the control server's transport: the process's application
// object, a transport that records (and echoes) what it receives, loopback
// ports and the blockers that take them, and a client on the GUI thread.

#include "ZRMXWebsocketServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <memory>
#include <string>
#include <vector>

namespace websockettest
{

// Runs the GUI thread's events until done() holds; false after a generous
// time. Between two looks it sleeps in the event loop (a wake-up every few
// milliseconds), so waiting costs no processor time.
template <class Done>
bool WaitUntil(Done done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done())
    {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The one QCoreApplication of the test process, made on the first call and
// never destroyed.
void Application();

// The transport with a texts journal. With echo on, every text received is
// sent back to every client, as a response would be.
class RecordingServer : public ZRMXWebsocketServer
{
public:
    explicit RecordingServer(bool echo = true) : mEcho(echo) {}
    void setDataSource(ZRMXWebSocketDatasourceBase*) override {}
    void processTextMessage(const QString& message) override
    {
        received.push_back(message);
        if (mEcho)
            sendJSONrpc(message);
    }

    std::vector<QString> received;

private:
    bool mEcho;
};

// `count` consecutive loopback ports, all free at the time of the call and
// below the system's ephemeral range where it leaves room; 0 when none were
// found.
quint16 FreeLoopbackRange(int count);

// Takes loopback ports for as long as it lives, as another program would.
class PortBlocker
{
public:
    // True when every port could be taken.
    bool take(quint16 port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    // Frees the one port.
    void release(quint16 port);

private:
    std::vector<std::unique_ptr<QTcpServer>> mServers;
};

// Starts the server on the range and waits until it listens.
bool StartOn(ZRMXWebsocketServer& server, int firstPort, int lastPort);

// A controller on the GUI thread that keeps every text it receives.
class TestClient
{
public:
    TestClient();
    // Connects and waits for the handshake; false when it failed.
    bool open(int port);
    QWebSocket& socket() { return mSocket; }
    bool isConnected() const { return mSocket.state() == QAbstractSocket::ConnectedState; }
    // Waits until the socket is unconnected.
    bool waitForDisconnect();
    // Waits until `count` texts have come.
    bool waitForTexts(size_t count);
    // Sends the marker request ("getApplicationInfo" with the id markerId,
    // which the control server always answers) and waits for its answer:
    // once it has come, everything the requests sent before it caused has
    // come too. received gets the texts from the index `from` up to that
    // answer (answers and notifications, in order). False when the answer
    // did not come.
    bool textsUntilMarker(size_t from, int markerId, std::vector<std::string>& received);

    std::vector<QString> texts;
    int disconnects = 0;
    int errors = 0;

private:
    QWebSocket mSocket;
};

} // namespace websockettest

namespace websockettest
{

// A frame as a server sent it, with the form of its header.
struct RawFrame
{
    bool final = false;
    int opcode = -1;
    bool masked = false;
    // The bytes of the extended length: 0 (length in the first byte), 2 or 8.
    int extendedLengthBytes = 0;
    QByteArray payload;
};

// A controller made of a bare loopback socket: the handshake is written by
// hand, and nothing is read unless asked, as a stalled reader does.
class RawClient
{
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects with the receive buffer limited to `receiveBuffer` bytes (0
    // keeps the default) and sends the upgrade request with the extra header
    // lines (each ending in "\r\n"). False when the connection failed.
    bool connectAndUpgrade(int port, const QByteArray& extraHeaders = QByteArray(), int receiveBuffer = 0);
    // Connects and sends nothing: a handshake that has not begun.
    bool connectOnly(int port, int receiveBuffer = 0);
    // Sends the upgrade request on a connection made with connectOnly.
    bool sendUpgrade(int port, const QByteArray& extraHeaders = QByteArray());
    // Reads the response up to the blank line after its headers; empty when
    // the connection ended before.
    QByteArray readResponseHead();
    // True once the server has closed or reset the connection (frames that
    // come before the end are read and dropped).
    bool waitForEnd();
    // Whether the server has closed or reset the connection by now (looks
    // without waiting; frames that came are read and dropped).
    bool isEnded();
    // Reads the next frame whole; false when the connection ended or the
    // frame did not come in a generous time.
    bool readFrame(RawFrame& frame);
    bool send(const QByteArray& bytes);
    void close();

private:
    bool readExactly(char* into, size_t size);

    int mFd = -1;
};

// A masked client frame (opcode, payload, final flag).
QByteArray ClientFrame(int opcode, const QByteArray& payload, bool final = true);

} // namespace websockettest
