#include "ZRMXWebsocketServer.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXLog.h"
#include "ZRQTSafeConnect.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

namespace
{

const char* const kServerName = "MX-WebsocketServer";
// The origin a browser sends for a page opened from a local file; a native
// controller sends none. Compared exactly: "FILE://" or "file:///x" are not
// it.
const QString kLocalFileOrigin = QStringLiteral("file://");

bool IsLocalOrigin(const QString& origin)
{
    return origin.isEmpty() || origin == kLocalFileOrigin;
}

// The UTF-8 size of a decoded text: what the text took on the wire.
quint64 Utf8Length(const QString& text)
{
    quint64 bytes = 0;
    const QChar* chars = text.constData();
    const int count = text.size();
    for (int i = 0; i < count; ++i)
    {
        const char16_t c = chars[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < count && QChar::isLowSurrogate(chars[i + 1].unicode()))
        {
            bytes += 4;
            ++i;
        }
        else
            bytes += 3;
    }
    return bytes;
}

// Undoes the connections of an accepted socket (only these: the socket's
// own workings use its other signals).
void ForgetClient(QWebSocket* socket, QObject* transport)
{
    QObject::disconnect(socket, &QWebSocket::textFrameReceived, nullptr, nullptr);
    QObject::disconnect(socket, &QWebSocket::textMessageReceived, nullptr, nullptr);
    QObject::disconnect(socket, &QWebSocket::disconnected, transport, nullptr);
}

// The text message a client is sending, frame by frame.
struct IncomingText
{
    quint64 bytes = 0;
    bool tooBig = false;
};

} // namespace

ZRMXWebsocketServer::ZRMXWebsocketServer() : QObject(nullptr) {}

ZRMXWebsocketServer::~ZRMXWebsocketServer()
{
    // Deleting a QThread that still runs ends the process, and the thread's
    // jobs use this object.
    ZRMXWebsocketServer::stop();
}

void ZRMXWebsocketServer::init()
{
    init(kDefaultFirstPort, kDefaultLastPort);
}

void ZRMXWebsocketServer::init(int firstPortOfRange, int lastPortOfRange)
{
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXWebsocketServer::init", "INIT");
    if (serverThread != nullptr)
        return;
    if (firstPortOfRange < 1 || lastPortOfRange > 65535 || firstPortOfRange > lastPortOfRange)
    {
        firstPortOfRange = kDefaultFirstPort;
        lastPortOfRange = kDefaultLastPort;
    }
    firstPort = firstPortOfRange;
    currentPort = firstPortOfRange;
    lastPort = lastPortOfRange;
    serverThread = new QThread;
    serverThread->start(QThread::InheritPriority);
    ZRMXAppHelpers::runOnThread(serverThread, [this] { startWebSocketServer(); });
}

// Server thread.
bool ZRMXWebsocketServer::startWebSocketServer()
{
    server = new QWebSocketServer(QString::fromLatin1(kServerName), QWebSocketServer::NonSecureMode);
    ZRQTSafeConnect::connect(server, &QWebSocketServer::newConnection, this, &ZRMXWebsocketServer::onNewConnection,
                             Qt::DirectConnection);
    ZRQTSafeConnect::connect(server, &QWebSocketServer::closed, this, &ZRMXWebsocketServer::closed);

    portRetryTimer = new QTimer;
    portRetryTimer->setSingleShot(true);
    portRetryTimer->setTimerType(Qt::PreciseTimer);
    portRetryTimer->setInterval(kPortRetryIntervalMs);
    ZRQTSafeConnect::connect(
        portRetryTimer, &QTimer::timeout, portRetryTimer, [this] { searchPort(); }, Qt::DirectConnection);
    return searchPort();
}

// Server thread: one pass over the range, from the port tried last.
bool ZRMXWebsocketServer::searchPort()
{
    if (server == nullptr)
        return false;
    const int portCount = lastPort - firstPort + 1;
    for (int attempt = 0; attempt < portCount; ++attempt)
    {
        if (server->listen(QHostAddress::LocalHost, static_cast<quint16>(currentPort)))
        {
            ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXWebsocketServer::startWebSocketServer",
                               "ZRMXWebsocketServer: Listening on port %i", currentPort);
            boundPort = currentPort;
            listening = true;
            return true;
        }
        currentPort = currentPort < lastPort ? currentPort + 1 : firstPort;
    }
    // Every port is taken: the next pass comes after a pause, so that the
    // search takes no processor time meanwhile; stop ends it.
    if (failedPortSearchPasses.fetch_add(1) == 0)
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXWebsocketServer::startWebSocketServer",
                           "ZRMXWebsocketServer: No free port from %i to %i, trying again every %i ms", firstPort,
                           lastPort, kPortRetryIntervalMs);
    portRetryTimer->start();
    return false;
}

// Server thread.
void ZRMXWebsocketServer::onNewConnection()
{
    while (server != nullptr && server->hasPendingConnections())
    {
        // The socket is ours to delete: it has no parent.
        QWebSocket* socket = server->nextPendingConnection();
        if (socket == nullptr)
            return;
        if (!IsLocalOrigin(socket->origin()))
        {
            // A web page of some site: refused, without a word in the log.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Set before the socket reads its first frame (that happens at a
        // later turn of this thread's loop, also for bytes that came with
        // the handshake). Qt limits a frame by its bytes, but a text
        // message by its UTF-16 units, which lets a text of three-byte
        // characters grow to 3 MiB; its bytes are counted here, frame by
        // frame, and it is refused as Qt refuses a frame.
        socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageSize);
        socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageSize);
        auto incoming = std::make_shared<IncomingText>();
        ZRQTSafeConnect::connect(
            socket, &QWebSocket::textFrameReceived, socket,
            [socket, incoming](const QString& frame, bool)
            {
                incoming->bytes += Utf8Length(frame);
                if (incoming->bytes > kMaxIncomingMessageSize && !incoming->tooBig)
                {
                    incoming->tooBig = true;
                    socket->close(QWebSocketProtocol::CloseCodeTooMuchData,
                                  QStringLiteral("Received message is too big."));
                }
            },
            Qt::DirectConnection);
        // Binary messages are ignored: only text is connected. Each text
        // crosses to the GUI thread as a queued call of its own.
        ZRQTSafeConnect::connect(
            socket, &QWebSocket::textMessageReceived, socket,
            [this, incoming](const QString& message)
            {
                incoming->bytes = 0;
                if (incoming->tooBig)
                    return;
                ++receivedTexts;
                QMetaObject::invokeMethod(
                    this,
                    [this, message]
                    {
                        // A text that was on its way when the server stopped
                        // is not served: nothing could answer it.
                        if (serverThread != nullptr)
                            processTextMessage(message);
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        ZRQTSafeConnect::connect(socket, &QWebSocket::disconnected, this, &ZRMXWebsocketServer::socketDisconnected,
                                 Qt::DirectConnection);
        clients.append(socket);
        connectedClients = clients.size();
    }
}

// Server thread.
void ZRMXWebsocketServer::socketDisconnected()
{
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXWebsocketServer::socketDisconnected",
                       "ZRMXWebsocketServer: Connection closed");
    // The socket that emitted the signal is unconnected by now. sender()
    // cannot name it: this object lives on the GUI thread.
    for (auto it = clients.begin(); it != clients.end();)
    {
        QWebSocket* socket = *it;
        if (socket->state() != QAbstractSocket::UnconnectedState)
        {
            ++it;
            continue;
        }
        it = clients.erase(it);
        ForgetClient(socket, this);
        socket->deleteLater();
    }
    connectedClients = clients.size();
}

void ZRMXWebsocketServer::sendJSONrpc(const QString& message)
{
    if (serverThread == nullptr)
        return;
    ZRMXAppHelpers::runOnThread(serverThread, [this, text = message] { sendToClients(text); });
}

// Server thread.
void ZRMXWebsocketServer::sendToClients(const QString& message)
{
    // A copy: dropping a client removes it from the list at once.
    const QList<QWebSocket*> receivers = clients;
    for (QWebSocket* socket : receivers)
    {
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (socket->bytesToWrite() > kMaxPendingOutgoingBytes)
        {
            // The client stopped reading. Queuing on would hold its texts
            // in memory without end; it can connect again and ask for the
            // state.
            ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXWebsocketServer::sendJSONrpc",
                               "ZRMXWebsocketServer: Dropped a client that stopped reading");
            socket->abort();
            continue;
        }
        socket->sendTextMessage(message);
        // Into the kernel now, not at the next turn of the loop: what is
        // left over is then what the client has not taken, also after this
        // thread has caught up with many texts at once.
        socket->flush();
    }
}

void ZRMXWebsocketServer::processTextMessage(const QString& /*message*/) {}

void ZRMXWebsocketServer::stop()
{
    QThread* thread = serverThread;
    if (thread == nullptr)
        return;
    // From here on texts are dropped. The closing job runs after every job
    // handed over before it, and ends the thread's loop itself.
    serverThread = nullptr;
    ZRMXAppHelpers::runOnThread(thread,
                                [this, thread]
                                {
                                    closeServer();
                                    thread->quit();
                                });
    thread->wait();
    delete thread;
}

// Server thread.
void ZRMXWebsocketServer::closeServer()
{
    // An unfinished port search ends here.
    delete portRetryTimer;
    portRetryTimer = nullptr;
    // No new connections from here on.
    if (server != nullptr)
        server->close();
    listening = false;
    boundPort = 0;

    // The clients go before the listening server: deleting the server cuts
    // the connections it accepted (their sockets are its), without the
    // closing handshake and with what they have not written yet. Each client
    // gets the texts sent before the stop and then the closing handshake
    // ("going away"); one that does not take them is cut off after a short
    // grace.
    const QList<QWebSocket*> sockets = clients;
    clients.clear();
    connectedClients = 0;
    QEventLoop drain;
    int open = 0;
    for (QWebSocket* socket : sockets)
    {
        ForgetClient(socket, this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        if (socket->state() == QAbstractSocket::UnconnectedState)
            continue;
        ++open;
        ZRQTSafeConnect::connect(
            socket, &QWebSocket::disconnected, &drain,
            [&drain, &open]
            {
                if (--open == 0)
                    drain.quit();
            },
            Qt::DirectConnection);
    }
    if (open > 0)
    {
        QTimer::singleShot(kStopGraceMs, &drain, &QEventLoop::quit);
        drain.exec();
    }
    qDeleteAll(sockets);

    delete server;
    server = nullptr;
}
