#include "ZRMXIpcServer.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXLog.h"
#include "ZRQTSafeConnect.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <unistd.h>

namespace
{

constexpr quint16 kDefaultIpcPort = 28198;
// At most this much is taken from a socket before decoding: with the
// payload limit, a connection's buffer stays below it plus one message.
constexpr qint64 kReadChunk = 4096;

std::atomic<int> s_connectionCount{0};
std::atomic<bool> s_listening{false};

QMutex s_peerCheckMutex;
ZRMXIpcServer::PeerCheck s_peerCheck;

// An IPv4 address and port as /proc/net/tcp writes them ("0100007F:6DE6").
QByteArray ProcNetAddress(const QHostAddress& address, quint16 port)
{
    bool ok = false;
    const quint32 ip = address.toIPv4Address(&ok);
    if (!ok)
        return QByteArray();
    // The kernel prints the address in network byte order read as a native
    // number.
    const quint32 raw = qToBigEndian(ip);
    return QByteArray::number(raw, 16).rightJustified(8, '0').toUpper() + ':' +
           QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
}

} // namespace

quint16 ZRMXIpcPort()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral(MIXORA_COMPANY_NAME),
                       QStringLiteral("Mixora"));
    bool ok = false;
    const uint port = settings.value(QStringLiteral("ipcPort"), kDefaultIpcPort).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : kDefaultIpcPort;
}

bool ZRMXIpcServer::peerIsOwnUser(QTcpSocket* socket)
{
    // The peer's socket is the line whose local end is the peer and whose
    // remote end is us.
    const QByteArray peer = ProcNetAddress(socket->peerAddress(), socket->peerPort());
    const QByteArray local = ProcNetAddress(socket->localAddress(), socket->localPort());
    if (peer.isEmpty() || local.isEmpty())
        return false;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    table.readLine(); // the heading
    // The table has a line per socket of the machine; the read is bounded.
    for (int lines = 0; lines < 100000 && !table.atEnd(); ++lines)
    {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 8 || fields[1] != peer || fields[2] != local)
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        return ok && uid == ::getuid();
    }
    return false;
}

void ZRMXIpcServer::setPeerCheck(PeerCheck check)
{
    QMutexLocker lock(&s_peerCheckMutex);
    s_peerCheck = std::move(check);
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
        PeerCheck check;
        {
            QMutexLocker lock(&s_peerCheckMutex);
            check = s_peerCheck;
        }
        const bool accepted = check ? check(socket) : peerIsOwnUser(socket);
        if (!accepted)
        {
            // Another user's process: not served.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ZRQTSafeConnect::connect(socket, &QTcpSocket::readyRead, this, &ZRMXIpcServer::ReadyRead,
                                 Qt::DirectConnection);
        ZRQTSafeConnect::connect(socket, &QTcpSocket::disconnected, this, &ZRMXIpcServer::ClientDisconnected,
                                 Qt::DirectConnection);
        delete mBuffers.take(socket);
        delete mPendingLengths.take(socket);
        mBuffers.insert(socket, new QByteArray);
        mPendingLengths.insert(socket, new int(0));
        s_connectionCount = mBuffers.size();
        // Bytes that came with the connection are read now.
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
    }
}

// IPC thread: releases the socket and its state.
void ZRMXIpcServer::drop(QTcpSocket* socket)
{
    QObject::disconnect(socket, nullptr, this, nullptr);
    delete mBuffers.take(socket);
    delete mPendingLengths.take(socket);
    s_connectionCount = mBuffers.size();
    socket->deleteLater();
}

// IPC thread.
void ZRMXIpcServer::ReadyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (socket == nullptr)
        return;
    QByteArray* buffer = mBuffers.value(socket, nullptr);
    int* pending = mPendingLengths.value(socket, nullptr);
    if (buffer == nullptr || pending == nullptr)
        return;

    while (socket->bytesAvailable() > 0)
    {
        buffer->append(socket->read(kReadChunk));
        for (;;)
        {
            if (*pending == 0)
            {
                if (buffer->size() < 4)
                    break;
                const qint32 length = qFromBigEndian<qint32>(buffer->constData());
                buffer->remove(0, 4);
                if (length < 0 || length > kMaxPayload)
                {
                    // Undecodable or oversized: the connection is closed.
                    socket->abort();
                    drop(socket);
                    return;
                }
                *pending = length;
                continue;
            }
            if (buffer->size() < *pending)
                break;
            const QByteArray payload = buffer->left(*pending);
            buffer->remove(0, *pending);
            *pending = 0;
            const int command = QString::fromUtf8(payload).toInt(nullptr, 10);
            ZRMXAppHelpers::runOnMainThread([this, command] { handleCommand(command); });
        }
    }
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
        [this] {
            if (mServer != nullptr)
            {
                mServer->close();
                delete mServer;
                mServer = nullptr;
            }
            s_listening = false;
            const QList<QTcpSocket*> sockets = mBuffers.keys();
            for (QTcpSocket* socket : sockets)
            {
                QObject::disconnect(socket, nullptr, this, nullptr);
                delete socket;
            }
            qDeleteAll(mBuffers);
            qDeleteAll(mPendingLengths);
            mBuffers.clear();
            mPendingLengths.clear();
            s_connectionCount = 0;
        },
        Qt::BlockingQueuedConnection);
    mThread->quit();
    mThread->wait();
    delete mThread;
    mThread = nullptr;
}
