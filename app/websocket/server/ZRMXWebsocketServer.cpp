#include "ZRMXWebsocketServer.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXLog.h"
#include "ZRQTSafeConnect.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>

#include <dirent.h>
#include <sys/resource.h>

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

// Appends the frame in which a server sends one text message: FIN and the
// text opcode, the payload's length in the shortest of its three forms, no
// mask (only clients mask), then the text in UTF-8. One frame for the whole
// text: a client takes any frame length up to its own message limit.
void AppendTextFrame(QByteArray& frames, const QString& text)
{
    constexpr char kFinalTextFrame = static_cast<char>(0x81);
    const QByteArray payload = text.toUtf8();
    const quint64 length = static_cast<quint64>(payload.size());
    frames.append(kFinalTextFrame);
    if (length < 126)
    {
        frames.append(static_cast<char>(length));
    }
    else if (length <= 0xffff)
    {
        frames.append(static_cast<char>(126));
        frames.append(static_cast<char>(length >> 8));
        frames.append(static_cast<char>(length & 0xff));
    }
    else
    {
        frames.append(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frames.append(static_cast<char>((length >> shift) & 0xff));
    }
    frames.append(payload);
}

// Undoes the connections of an accepted socket (only these: the socket's
// own workings use its other signals).
void ForgetClient(QWebSocket* socket, QObject* transport)
{
    QObject::disconnect(socket, &QWebSocket::textFrameReceived, nullptr, nullptr);
    QObject::disconnect(socket, &QWebSocket::textMessageReceived, nullptr, nullptr);
    QObject::disconnect(socket, &QWebSocket::disconnected, transport, nullptr);
}

// The text message a client is sending, frame by frame: the bytes of its
// frames so far, counted in the transport's total until it is finished.
struct IncomingText
{
    quint64 bytes = 0;
    bool tooBig = false;
};

// The socket of every connection the listener accepts (server thread).
// Once the connection is a client's, the transport may hold its reading
// back: its QWebSocket, which reads only the bytes that bytesAvailable
// offers, then finds none, the socket takes no more from the system once it
// holds kHeldReadAhead, and TCP's flow control holds the client back. The
// socket also tells of the write that leaves more than the transport's
// bound unsent, whoever wrote it: the transport's texts, or the pongs and
// close frames of its QWebSocket.
class ClientConnection : public QTcpSocket
{
public:
    // Why the reading is held back; each reason is released on its own.
    enum Hold : unsigned
    {
        // Too many of the client's texts wait for the GUI thread.
        kHeldForGuiThread = 1u,
        // Too many bytes wait to be sent; the client is being dropped.
        kHeldForBacklog = 2u,
    };

    explicit ClientConnection(QObject* parent) : QTcpSocket(parent) {}

    void hold(Hold reason)
    {
        if (holds == 0)
            setReadBufferSize(ZRMXWebsocketServer::kHeldReadAhead);
        holds |= reason;
    }

    // Reads on once nothing holds the reading back any more; what came
    // meanwhile is offered to the QWebSocket at once.
    void release(Hold reason)
    {
        if ((holds & reason) == 0)
            return;
        holds &= ~static_cast<unsigned>(reason);
        if (holds != 0)
            return;
        // No limit: the QWebSocket takes a frame only once all of it is
        // here, and frames up to the transport's limit are taken.
        setReadBufferSize(0);
        emit readyRead();
    }

    // Called inside the write that left more than kMaxPendingOutgoingBytes
    // unsent, once; the reading is held back from then on.
    std::function<void()> onBacklog;

    qint64 bytesAvailable() const override { return holds != 0 ? 0 : QTcpSocket::bytesAvailable(); }

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 written = QTcpSocket::writeData(data, size);
        if ((holds & kHeldForBacklog) == 0 && bytesToWrite() > ZRMXWebsocketServer::kMaxPendingOutgoingBytes)
        {
            hold(kHeldForBacklog);
            if (onBacklog)
                onBacklog();
        }
        return written;
    }

private:
    unsigned holds = 0;
};

// The listening socket: it makes a ClientConnection for every connection it
// accepts, as QTcpServer makes its own sockets, with a receive buffer of a
// fixed size (the system's own grows up to its limit, tens of MiB, all of
// which one read of the socket would take).
class ClientListener : public QTcpServer
{
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new ClientConnection(this);
        socket->setSocketDescriptor(descriptor);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                ZRMXWebsocketServer::kReceiveBufferSize);
        addPendingConnection(socket);
    }
};

// A client's texts on their way to the GUI thread: how many wait there
// (counted on both threads), and the connection to hold back (server thread
// only).
struct QueuedTexts
{
    std::atomic<int> count{0};
    QPointer<ClientConnection> connection;
};

// The descriptors this process may still open: its soft limit less those
// open now. INT_MAX when there is no limit or it cannot be told.
int FreeDescriptors()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return INT_MAX;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return errno == EMFILE || errno == ENFILE ? 0 : INT_MAX;
    // The folder's own descriptor is among them: one more than the program
    // holds, which errs on the safe side.
    long open = 0;
    while (const dirent* entry = ::readdir(folder))
        open += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(folder);
    const long allowed = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
    return static_cast<int>(std::max(0L, allowed - open));
}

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
    courier = new QObject;
    courier->moveToThread(serverThread);
    serverThread->start(QThread::InheritPriority);
    ZRMXAppHelpers::runOnThread(serverThread, [this] { startWebSocketServer(); });
}

// Server thread.
bool ZRMXWebsocketServer::startWebSocketServer()
{
    // The listener accepts the connections (and refuses those beyond the
    // cap before they cost more than a moment's descriptor); the WebSocket
    // server does the handshakes of those it hands on.
    server = new QWebSocketServer(QString::fromLatin1(kServerName), QWebSocketServer::NonSecureMode);
    ZRQTSafeConnect::connect(server, &QWebSocketServer::newConnection, this, &ZRMXWebsocketServer::onNewConnection,
                             Qt::DirectConnection);
    ZRQTSafeConnect::connect(server, &QWebSocketServer::closed, this, &ZRMXWebsocketServer::closed);
    ZRQTSafeConnect::connect(
        server, &QWebSocketServer::originAuthenticationRequired, courier,
        [this](QWebSocketCorsAuthenticator* authenticator) { confirmHandshake(authenticator); }, Qt::DirectConnection);
    listener = new ClientListener;
    ZRQTSafeConnect::connect(
        listener, &QTcpServer::newConnection, courier, [this] { onNewTcpConnection(); }, Qt::DirectConnection);
    ZRQTSafeConnect::connect(
        listener, &QTcpServer::acceptError, courier, [this] { onAcceptError(); }, Qt::DirectConnection);
    acceptRetryTimer = new QTimer;
    acceptRetryTimer->setSingleShot(true);
    acceptRetryTimer->setInterval(kAcceptRetryMs);
    ZRQTSafeConnect::connect(
        acceptRetryTimer, &QTimer::timeout, acceptRetryTimer,
        [this]
        {
            if (listener != nullptr)
                listener->resumeAccepting();
        },
        Qt::DirectConnection);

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
    if (listener == nullptr)
        return false;
    const int portCount = lastPort - firstPort + 1;
    for (int attempt = 0; attempt < portCount; ++attempt)
    {
        if (listener->listen(QHostAddress::LocalHost, static_cast<quint16>(currentPort)))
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

// Server thread: a connection the listener accepted.
void ZRMXWebsocketServer::onNewTcpConnection()
{
    while (listener != nullptr && listener->hasPendingConnections())
    {
        QTcpSocket* socket = listener->nextPendingConnection();
        if (socket == nullptr)
            return;
        if (!peerUserCheck.isOwnUser(socket))
        {
            // Another user's process, or one whose owner cannot be told:
            // closed at once, before its handshake, without a word in the
            // log. It takes no place.
            socket->abort();
            socket->deleteLater();
            ++otherUserConnections;
            continue;
        }
        if (!mayAccept())
        {
            // The newest is refused, at once and before its handshake: the
            // connections already open are served on.
            ++refusedConnections;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Handshakes under way have places of their own; when they are all
        // taken, the oldest makes room. A controller needs its place for a
        // moment only.
        if (static_cast<int>(handshakes.size()) >= handshakeLimit.load())
            closeOldestHandshake();
        // Each turn's texts leave in one write, which is to go out at once.
        // With Nagle's rule the kernel would hold a write back while the
        // last one is unacknowledged, and a client that only listens
        // acknowledges late (delayed ACKs, 40 ms), so every text after the
        // first would wait that long.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The WebSocket server deletes the socket when it ends before its
        // handshake; the client's QWebSocket owns it afterwards.
        Handshake handshake;
        handshake.socket = socket;
        handshake.timeout = new QTimer(socket);
        handshake.timeout->setSingleShot(true);
        ZRQTSafeConnect::connect(
            handshake.timeout.data(), &QTimer::timeout, socket,
            [socket]
            {
                socket->abort();
                socket->deleteLater();
            },
            Qt::DirectConnection);
        handshake.timeout->start(kHandshakeTimeoutMs);
        handshakes.push_back(handshake);
        ZRQTSafeConnect::connect(
            socket, &QObject::destroyed, courier, [this] { countOpenConnections(); }, Qt::QueuedConnection);
        countOpenConnections();
        server->handleConnection(socket);
    }
}

// Server thread: whether one more connection may stay open: a place for a
// client is free (a handshake could not complete otherwise), and so are
// the descriptors the rest of the program needs.
bool ZRMXWebsocketServer::mayAccept()
{
    countOpenConnections();
    if (clients.size() >= clientLimit.load())
        return false;
    // The one just accepted is not counted yet, but holds its descriptor.
    return FreeDescriptors() >= kReservedDescriptors;
}

// Server thread: closes the handshake under way that began first.
void ZRMXWebsocketServer::closeOldestHandshake()
{
    countOpenConnections();
    if (handshakes.empty())
        return;
    QTcpSocket* oldest = handshakes.front().socket.data();
    handshakes.erase(handshakes.begin());
    oldest->abort();
    oldest->deleteLater();
    ++displacedHandshakes;
}

// Server thread, while a handshake completes: when every client's place was
// taken while it was under way, it is answered without the upgrade (and
// closed), which refuses the newest as the listener does.
void ZRMXWebsocketServer::confirmHandshake(QWebSocketCorsAuthenticator* authenticator)
{
    if (clients.size() < clientLimit.load())
        return;
    authenticator->setAllowed(false);
    ++refusedConnections;
}

// Server thread: the system refused a connection (for want of a
// descriptor, say). The listener has stopped accepting; it starts again
// after a pause, so that the server never stops for good.
void ZRMXWebsocketServer::onAcceptError()
{
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXWebsocketServer::onAcceptError",
                       "ZRMXWebsocketServer: Could not accept a connection, trying again in %i ms", kAcceptRetryMs);
    if (acceptRetryTimer != nullptr)
        acceptRetryTimer->start();
}

// Server thread: the handshakes that ended (the socket went or is closed) or
// made the connection a client are no longer counted as such.
void ZRMXWebsocketServer::countOpenConnections()
{
    // A socket that is no longer connected (closed by its peer, aborted at
    // its deadline) only waits to be deleted.
    handshakes.erase(std::remove_if(handshakes.begin(), handshakes.end(),
                                    [](const Handshake& handshake)
                                    {
                                        return handshake.socket.isNull() ||
                                               handshake.socket->state() == QAbstractSocket::UnconnectedState;
                                    }),
                     handshakes.end());
    openConnections = static_cast<int>(handshakes.size()) + clients.size();
}

// Server thread: the connection of an upgraded client is no longer a
// handshake under way (the socket is the same; the peer's address and port
// tell it). Returns that socket, null when it is not known.
QTcpSocket* ZRMXWebsocketServer::forgetHandshake(const QWebSocket* upgraded)
{
    for (auto it = handshakes.begin(); it != handshakes.end(); ++it)
    {
        QTcpSocket* socket = it->socket.data();
        if (socket == nullptr || socket->peerPort() != upgraded->peerPort() ||
            socket->peerAddress() != upgraded->peerAddress())
            continue;
        delete it->timeout.data();
        // Its QWebSocket deletes it; the listener is to leave it alone.
        socket->setParent(nullptr);
        handshakes.erase(it);
        return socket;
    }
    return nullptr;
}

// Server thread: a client whose handshake has completed.
void ZRMXWebsocketServer::onNewConnection()
{
    while (server != nullptr && server->hasPendingConnections())
    {
        // The socket is ours to delete: it has no parent.
        QWebSocket* socket = server->nextPendingConnection();
        if (socket == nullptr)
            return;
        QTcpSocket* connection = forgetHandshake(socket);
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
        // Every write to the connection is looked at: a client that stops
        // reading is dropped once its backlog passes the bound, whatever
        // filled it. Not inside that write, which may be half of a frame
        // (the QWebSocket writes a pong's header and payload apart).
        auto* client = dynamic_cast<ClientConnection*>(connection);
        if (client != nullptr)
        {
            const QPointer<QWebSocket> stalled(socket);
            client->onBacklog = [this, stalled]
            {
                QMetaObject::invokeMethod(
                    courier,
                    [this, stalled]
                    {
                        if (!stalled.isNull())
                            dropStalledClient(stalled.data());
                    },
                    Qt::QueuedConnection);
            };
        }
        auto queued = std::make_shared<QueuedTexts>();
        queued->connection = client;
        // The frames of an unfinished message count in the total of all
        // clients' until the message is finished or the socket goes; a
        // message that comes whole in one frame is never held.
        auto incoming = std::shared_ptr<IncomingText>(new IncomingText,
                                                      [this](IncomingText* text)
                                                      {
                                                          unfinishedBytes -= text->bytes;
                                                          delete text;
                                                      });
        ZRQTSafeConnect::connect(
            socket, &QWebSocket::textFrameReceived, socket,
            [this, socket, incoming](const QString& frame, bool isLastFrame)
            {
                if (incoming->tooBig)
                    return;
                const quint64 bytes = Utf8Length(frame);
                const bool tooBig = incoming->bytes + bytes > kMaxIncomingMessageSize;
                const bool overTotal = !isLastFrame && unfinishedBytes.load() + bytes > kMaxUnfinishedIncomingBytes;
                if (!tooBig && !overTotal)
                {
                    if (!isLastFrame)
                    {
                        incoming->bytes += bytes;
                        unfinishedBytes += bytes;
                    }
                    return;
                }
                incoming->tooBig = true;
                unfinishedBytes -= incoming->bytes;
                incoming->bytes = 0;
                socket->close(QWebSocketProtocol::CloseCodeTooMuchData,
                              QStringLiteral("Received message is too big."));
            },
            Qt::DirectConnection);
        // Binary messages are ignored: only text is connected. Each text
        // crosses to the GUI thread as a queued call of its own; with
        // kMaxQueuedTextsPerClient of them waiting there, the connection is
        // read no further (the frames behind this one stay in its socket)
        // until the GUI thread has served half of them.
        ZRQTSafeConnect::connect(
            socket, &QWebSocket::textMessageReceived, socket,
            [this, incoming, queued](const QString& message)
            {
                unfinishedBytes -= incoming->bytes;
                incoming->bytes = 0;
                if (incoming->tooBig)
                    return;
                ++receivedTexts;
                if (queued->count.fetch_add(1) + 1 >= kMaxQueuedTextsPerClient && !queued->connection.isNull())
                    queued->connection->hold(ClientConnection::kHeldForGuiThread);
                QMetaObject::invokeMethod(
                    this,
                    [this, message, queued]
                    {
                        // A text that was on its way when the server stopped
                        // is not served: nothing could answer it.
                        if (serverThread != nullptr)
                            processTextMessage(message);
                        // Half of them served: the connection is read
                        // again. The count came down here after it reached
                        // the bound, so this job runs on the server thread
                        // after the hold that the bound made: a held
                        // connection is always read again.
                        if (queued->count.fetch_sub(1) - 1 != kMaxQueuedTextsPerClient / 2 || serverThread == nullptr)
                            return;
                        QMetaObject::invokeMethod(
                            courier,
                            [queued]
                            {
                                if (!queued->connection.isNull() &&
                                    queued->count.load() < kMaxQueuedTextsPerClient)
                                    queued->connection->release(ClientConnection::kHeldForGuiThread);
                            },
                            Qt::QueuedConnection);
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        ZRQTSafeConnect::connect(socket, &QWebSocket::disconnected, this, &ZRMXWebsocketServer::socketDisconnected,
                                 Qt::DirectConnection);
        clients.append(socket);
        if (connection != nullptr)
            clientConnections.insert(socket, connection);
        connectedClients = clients.size();
        countOpenConnections();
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
        clientConnections.remove(socket);
        ForgetClient(socket, this);
        socket->deleteLater();
    }
    connectedClients = clients.size();
    countOpenConnections();
}

void ZRMXWebsocketServer::sendJSONrpc(const QString& message)
{
    if (serverThread == nullptr)
        return;
    // One job on its way sends every text handed over until it runs.
    std::lock_guard<std::mutex> lock(outgoingMutex);
    outgoing.push_back(message);
    if (sendPosted)
        return;
    sendPosted = true;
    QMetaObject::invokeMethod(courier, [this] { sendWaitingTexts(); }, Qt::QueuedConnection);
}

// Server thread: every text waiting, in order, to every connected client.
void ZRMXWebsocketServer::sendWaitingTexts()
{
    std::vector<QString> texts;
    {
        std::lock_guard<std::mutex> lock(outgoingMutex);
        texts.swap(outgoing);
        sendPosted = false;
    }
    if (server == nullptr || texts.empty() || clients.isEmpty())
        return;
    // Encoded and framed once for all clients. Whole frames only, and only
    // on this thread, where the client's QWebSocket writes its own control
    // frames (pong, close) whole as well: nothing comes between the bytes
    // of a frame.
    QByteArray frames;
    for (const QString& text : texts)
        AppendTextFrame(frames, text);
    // A copy: dropping a client removes it from the list at once.
    const QList<QWebSocket*> receivers = clients;
    for (QWebSocket* socket : receivers)
    {
        // Not once the closing handshake has begun (the socket is closing
        // then): nothing may follow a close frame.
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        QTcpSocket* connection = clientConnections.value(socket).data();
        if (connection != nullptr && connection->state() == QAbstractSocket::ConnectedState)
        {
            // One write and one flush for all the texts; the kernel takes
            // what the client has room for, the rest waits in the buffer.
            connection->write(frames);
            connection->flush();
        }
        else if (connection == nullptr)
        {
            // A client whose connection was not taken over from its
            // handshake is served through its QWebSocket.
            for (const QString& text : texts)
                socket->sendTextMessage(text);
            socket->flush();
        }
        if (socket->bytesToWrite() > kMaxPendingOutgoingBytes)
            dropStalledClient(socket);
    }
}

// Server thread: a client whose unsent bytes passed the bound has stopped
// reading. Queuing on would hold them in memory without end; it can connect
// again and ask for the state. Its buffers go with its socket.
void ZRMXWebsocketServer::dropStalledClient(QWebSocket* socket)
{
    if (socket->state() == QAbstractSocket::UnconnectedState)
        return;
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXWebsocketServer::sendJSONrpc",
                       "ZRMXWebsocketServer: Dropped a client that stopped reading");
    socket->abort();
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
    // Its thread has ended: nothing of it runs any more.
    delete courier;
    courier = nullptr;
    std::lock_guard<std::mutex> lock(outgoingMutex);
    outgoing.clear();
    sendPosted = false;
}

// Server thread.
void ZRMXWebsocketServer::closeServer()
{
    // An unfinished port search ends here.
    delete portRetryTimer;
    portRetryTimer = nullptr;
    delete acceptRetryTimer;
    acceptRetryTimer = nullptr;
    // The texts handed over before the stop leave first.
    sendWaitingTexts();
    // No new connections from here on, and a handshake that completes
    // meanwhile makes no client.
    if (listener != nullptr)
        listener->close();
    if (server != nullptr)
    {
        QObject::disconnect(server, &QWebSocketServer::newConnection, this, nullptr);
        server->close();
    }
    listening = false;
    boundPort = 0;

    // The clients go before the listening server, with their closing
    // handshakes and what they have not written yet. Each client
    // gets the texts sent before the stop and then the closing handshake
    // ("going away"); one that does not take them is cut off after a short
    // grace.
    const QList<QWebSocket*> sockets = clients;
    clients.clear();
    clientConnections.clear();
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

    // The WebSocket server first: with it go the handshake steps it still
    // had to take; then the listener, with the sockets of the handshakes
    // under way.
    delete server;
    server = nullptr;
    handshakes.clear();
    delete listener;
    listener = nullptr;
    openConnections = 0;
}
