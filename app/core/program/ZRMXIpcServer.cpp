#include "ZRMXIpcServer.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXLog.h"
#include "ZRMXPeerUserCheck.h"
#include "ZRQTSafeConnect.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <climits>

namespace
{

constexpr quint16 kDefaultIpcPort = 28198;
// At most this much is taken from a socket before decoding: with the
// payload limit, a connection's buffer stays below it plus one message.
constexpr qint64 kReadChunk = 4096;
// What Qt reads ahead of the decoder per connection; beyond it the kernel's
// flow control holds a sender back, and the other connections get their
// turn on the IPC thread.
constexpr qint64 kSocketReadAhead = 64 * 1024;

std::atomic<int> s_connectionCount{0};
std::atomic<int> s_acceptedCount{0};
std::atomic<bool> s_listening{false};
std::atomic<int> s_idleTimeoutMs{ZRMXIpcServer::kIdleTimeoutMs};

QMutex s_seamMutex;
ZRMXPeerUserCheck s_peerUserCheck;
int s_portSetHere = 0;

// The command number of a payload, as QString::toInt reads its UTF-8 text in
// base 10 (0 for text that is no number). Plain digits, the only form a
// client sends, are read without making a string.
int CommandNumber(const char* data, int size)
{
    if (size <= 0)
        return 0;
    qint64 value = 0;
    for (int i = 0; i < size; ++i)
    {
        const char c = data[i];
        if (c < '0' || c > '9')
            return QString::fromUtf8(data, size).toInt(nullptr, 10);
        // At most kMaxPayload digits: no overflow of 64 bits.
        value = value * 10 + (c - '0');
    }
    return value <= INT_MAX ? static_cast<int>(value) : 0;
}

} // namespace

void ZRMXSetIpcPort(quint16 port)
{
    QMutexLocker lock(&s_seamMutex);
    s_portSetHere = port;
}

quint16 ZRMXIpcPort()
{
    {
        QMutexLocker lock(&s_seamMutex);
        if (s_portSetHere > 0)
            return static_cast<quint16>(s_portSetHere);
    }
#ifdef MIXORA_IPC_PORT_FROM_ENVIRONMENT
    // Builds with the tests only: a test runs the program on a port of its
    // own. Other builds never read it.
    bool ok = false;
    const uint port = qEnvironmentVariable("MIXORA_IPC_PORT").toUInt(&ok);
    if (ok && port > 0 && port <= 65535)
        return static_cast<quint16>(port);
#endif
    return kDefaultIpcPort;
}

void ZRMXIpcServer::setPeerUidLookup(PeerUidLookup lookup)
{
    s_peerUserCheck.setLookup(std::move(lookup));
}

void ZRMXIpcServer::setIdleTimeoutMs(int milliseconds)
{
    s_idleTimeoutMs = milliseconds > 0 ? milliseconds : kIdleTimeoutMs;
}

ZRMXIpcServer* ZRMXIpcServer::instance()
{
    static ZRMXIpcServer* server = new ZRMXIpcServer;
    return server;
}

ZRMXIpcServer::ZRMXIpcServer()
{
    mThread = new QThread;
    mThread->setObjectName(QStringLiteral("IPC"));
    mThread->start(QThread::InheritPriority);
    ZRMXAppHelpers::runOnThread(mThread, [this] { startListening(); });
}

// IPC thread.
void ZRMXIpcServer::startListening()
{
    mServer = new QTcpServer;
    ZRQTSafeConnect::connect(mServer, &QTcpServer::newConnection, this, &ZRMXIpcServer::ClientConnected,
                             Qt::DirectConnection);
    mServer->listen(QHostAddress::LocalHost, ZRMXIpcPort());
    s_listening = mServer->isListening();
}

int ZRMXIpcServer::connectionCount() const
{
    return s_connectionCount.load();
}

int ZRMXIpcServer::acceptedCount() const
{
    return s_acceptedCount.load();
}

bool ZRMXIpcServer::isListening() const
{
    return s_listening.load();
}

// IPC thread.
void ZRMXIpcServer::ClientConnected()
{
    while (mServer != nullptr && mServer->hasPendingConnections())
    {
        QTcpSocket* socket = mServer->nextPendingConnection();
        if (socket == nullptr)
            break;
        if (!s_peerUserCheck.isOwnUser(socket))
        {
            // Another user's process: not served.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        accept(socket);
    }
}

// IPC thread: serves a connection of this user.
void ZRMXIpcServer::accept(QTcpSocket* socket)
{
    // What an earlier socket at the same address left is released.
    delete mConnections.take(socket).buffer;
    if (mConnections.size() >= kMaxConnections)
        closeIdlest();
    socket->setReadBufferSize(kSocketReadAhead);
    // The socket is the context (this object lives on the GUI thread,
    // where sender() would not name it).
    ZRQTSafeConnect::connect(
        socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); }, Qt::DirectConnection);
    ZRQTSafeConnect::connect(
        socket, &QTcpSocket::disconnected, socket, [this, socket] { drop(socket); }, Qt::DirectConnection);
    Connection connection;
    connection.buffer = new QByteArray;
    connection.idleTimer = new QTimer(socket);
    connection.idleTimer->setSingleShot(true);
    ZRQTSafeConnect::connect(
        connection.idleTimer, &QTimer::timeout, socket,
        [this, socket]
        {
            // Nothing whole came for the time-out.
            socket->abort();
            drop(socket);
        },
        Qt::DirectConnection);
    connection.idleTimer->start(s_idleTimeoutMs.load());
    connection.lastActive = ++mActivity;
    mConnections.insert(socket, connection);
    s_connectionCount = mConnections.size();
    ++s_acceptedCount;
    // Bytes that came with the connection are read now.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}

// IPC thread: makes room for one more connection by closing the one that
// has been idle the longest.
void ZRMXIpcServer::closeIdlest()
{
    QTcpSocket* idlest = nullptr;
    quint64 oldest = 0;
    for (auto it = mConnections.cbegin(); it != mConnections.cend(); ++it)
    {
        if (idlest == nullptr || it->lastActive < oldest)
        {
            oldest = it->lastActive;
            idlest = it.key();
        }
    }
    if (idlest == nullptr)
        return;
    idlest->abort();
    drop(idlest);
}

// IPC thread: releases the socket and its state.
void ZRMXIpcServer::drop(QTcpSocket* socket)
{
    auto it = mConnections.find(socket);
    if (it == mConnections.end())
        return;
    QObject::disconnect(socket, nullptr, socket, nullptr);
    if (it->idleTimer != nullptr)
        it->idleTimer->stop();
    delete it->buffer;
    mConnections.erase(it);
    s_connectionCount = mConnections.size();
    socket->deleteLater();
}

// IPC thread.
void ZRMXIpcServer::ReadyRead()
{
    if (auto* socket = qobject_cast<QTcpSocket*>(sender()))
        readFrom(socket);
}

// IPC thread.
void ZRMXIpcServer::readFrom(QTcpSocket* socket)
{
    auto found = mConnections.find(socket);
    if (found == mConnections.end())
        return;
    Connection& connection = *found;
    QByteArray& buffer = *connection.buffer;

    while (socket->bytesAvailable() > 0)
    {
        buffer.append(socket->read(kReadChunk));
        const char* data = buffer.constData();
        const int size = buffer.size();
        int at = 0;
        bool whole = false;
        for (;;)
        {
            if (connection.pendingLength == 0)
            {
                if (size - at < 4)
                    break;
                const qint32 length = qFromBigEndian<qint32>(data + at);
                at += 4;
                if (length < 0 || length > kMaxPayload)
                {
                    // Undecodable or oversized: nothing more is read from
                    // this connection, which is closed.
                    socket->abort();
                    drop(socket);
                    return;
                }
                // A length of 0 is a whole message without payload.
                whole = whole || length == 0;
                connection.pendingLength = length;
                continue;
            }
            if (size - at < connection.pendingLength)
                break;
            const int command = CommandNumber(data + at, connection.pendingLength);
            at += connection.pendingLength;
            connection.pendingLength = 0;
            whole = true;
            dispatch(command);
        }
        buffer.remove(0, at);
        if (whole)
        {
            connection.idleTimer->start(s_idleTimeoutMs.load());
            connection.lastActive = ++mActivity;
        }
    }
}

// IPC thread: hands a command to the GUI thread, unless one of its kind
// waits there already (then this one is the same request). Commands that
// mean nothing cost nothing.
void ZRMXIpcServer::dispatch(int command)
{
    std::atomic<bool>* pending = command == 1 ? &mOpenPending : command == 2 ? &mClosePending : nullptr;
    if (pending == nullptr || pending->exchange(true))
        return;
    ZRMXAppHelpers::runOnMainThread(
        [this, command, pending]
        {
            // Cleared first: a command that comes while this one is served is
            // served after it.
            pending->store(false);
            handleCommand(command);
        });
}

// GUI thread.
void ZRMXIpcServer::handleCommand(int command)
{
    if (command == 1)
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXIpcServer::ReadyRead", "Open window because of second instance");
        emit openWindow();
    }
    else if (command == 2)
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXIpcServer::ReadyRead", "Close down server window");
        emit close();
    }
}

// IPC thread.
void ZRMXIpcServer::ClientDisconnected()
{
    if (auto* socket = qobject_cast<QTcpSocket*>(sender()))
        drop(socket);
}

void ZRMXIpcServer::stop()
{
    if (mThread == nullptr)
        return;
    // The listening socket and every connection end on their own thread,
    // before the thread ends.
    QObject context;
    context.moveToThread(mThread);
    QMetaObject::invokeMethod(
        &context,
        [this]
        {
            if (mServer != nullptr)
            {
                mServer->close();
                delete mServer;
                mServer = nullptr;
            }
            s_listening = false;
            const QList<QTcpSocket*> sockets = mConnections.keys();
            for (QTcpSocket* socket : sockets)
            {
                QObject::disconnect(socket, nullptr, socket, nullptr);
                delete mConnections.take(socket).buffer;
                delete socket;
            }
            s_connectionCount = 0;
        },
        Qt::BlockingQueuedConnection);
    mThread->quit();
    mThread->wait();
    delete mThread;
    mThread = nullptr;
}
