#include "ZRMXIpcServer.h"

#include "ZRMXAppHelpers.h"
#include "ZRMXLog.h"
#include "ZRQTSafeConnect.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <climits>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
ZRMXIpcServer::PeerUidLookup s_peerUidLookup;
int s_portSetHere = 0;

// Answers of the kernel's socket lookup beside a user id.
constexpr long kOwnerUnknown = -1;
constexpr long kLookupUnavailable = -2;

// Whether a whole netlink message starts at header within length bytes: the
// test NLMSG_OK makes, without comparing the unsigned message length with the
// signed rest (which clang refuses with warnings as errors).
bool IsWholeMessage(const nlmsghdr* header, int length)
{
    return length >= static_cast<int>(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           header->nlmsg_len <= static_cast<unsigned>(length);
}

// The owner of one IPv4 TCP socket of this machine, named by its own end
// (local) and the other end (remote), asked of the kernel's socket
// diagnostics: one exact lookup, however many sockets the machine holds.
long SocketOwnerFromKernel(quint32 localIp, quint16 localPort, quint32 remoteIp, quint16 remotePort)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return kLookupUnavailable;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = htons(localPort);
    request.body.id.idiag_dport = htons(remotePort);
    request.body.id.idiag_src[0] = htonl(localIp);
    request.body.id.idiag_dst[0] = htonl(remoteIp);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request))
    {
        ::close(fd);
        return kLookupUnavailable;
    }
    // The kernel answers within the send; the answer is waiting already.
    alignas(nlmsghdr) char answer[2048];
    ssize_t size = -1;
    do
        size = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    while (size < 0 && errno == EINTR);
    ::close(fd);
    if (size <= 0)
        return kLookupUnavailable;
    int length = static_cast<int>(size);
    for (auto* header = reinterpret_cast<nlmsghdr*>(answer); IsWholeMessage(header, length);
         header = NLMSG_NEXT(header, length))
    {
        if (header->nlmsg_type == NLMSG_ERROR)
        {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                return kLookupUnavailable;
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            // No such socket: the owner is unknown; any other refusal means
            // that this kernel does not answer such questions.
            return error->error == -ENOENT ? kOwnerUnknown : kLookupUnavailable;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        if (socket->id.idiag_sport != htons(localPort) || socket->id.idiag_dport != htons(remotePort) ||
            socket->id.idiag_src[0] != htonl(localIp) || socket->id.idiag_dst[0] != htonl(remoteIp))
            return kOwnerUnknown;
        return static_cast<long>(socket->idiag_uid);
    }
    return kLookupUnavailable;
}

// An IPv4 address and port as /proc/net/tcp writes them ("0100007F:6DE6").
QByteArray ProcNetAddress(quint32 ip, quint16 port)
{
    // The kernel prints the address in network byte order read as a native
    // number.
    const quint32 raw = qToBigEndian(ip);
    return QByteArray::number(raw, 16).rightJustified(8, '0').toUpper() + ':' +
           QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
}

// The same question answered from the table of all TCP sockets, for a kernel
// without socket diagnostics.
long SocketOwnerFromTable(quint32 localIp, quint16 localPort, quint32 remoteIp, quint16 remotePort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return kOwnerUnknown;
    const QByteArray text = table.readAll();
    const int at =
        text.indexOf(' ' + ProcNetAddress(localIp, localPort) + ' ' + ProcNetAddress(remoteIp, remotePort) + ' ');
    if (at < 0)
        return kOwnerUnknown;
    const int end = text.indexOf('\n', at);
    const QList<QByteArray> fields = text.mid(at, end < 0 ? -1 : end - at).simplified().split(' ');
    // local, remote, state, queues, timer, retransmits, uid
    if (fields.size() < 7)
        return kOwnerUnknown;
    bool ok = false;
    const uint uid = fields[6].toUInt(&ok);
    return ok ? static_cast<long>(uid) : kOwnerUnknown;
}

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

long ZRMXIpcServer::peerUid(QTcpSocket* socket)
{
    // The peer's socket is the one whose own end is the peer and whose other
    // end is us.
    bool peerOk = false;
    bool localOk = false;
    const quint32 peerIp = socket->peerAddress().toIPv4Address(&peerOk);
    const quint32 localIp = socket->localAddress().toIPv4Address(&localOk);
    if (!peerOk || !localOk)
        return kOwnerUnknown;
    const long owner = SocketOwnerFromKernel(peerIp, socket->peerPort(), localIp, socket->localPort());
    if (owner != kLookupUnavailable)
        return owner;
    return SocketOwnerFromTable(peerIp, socket->peerPort(), localIp, socket->localPort());
}

void ZRMXIpcServer::setPeerUidLookup(PeerUidLookup lookup)
{
    QMutexLocker lock(&s_seamMutex);
    s_peerUidLookup = std::move(lookup);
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
        PeerUidLookup lookup;
        {
            QMutexLocker lock(&s_seamMutex);
            lookup = s_peerUidLookup;
        }
        const long uid = lookup ? lookup(socket) : peerUid(socket);
        if (uid < 0 || static_cast<uid_t>(uid) != ::getuid())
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
