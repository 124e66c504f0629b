#include "ZRMXPeerUserCheck.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QtEndian>
#include <cerrno>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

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

} // namespace

long ZRMXPeerUserCheck::peerUid(QTcpSocket* socket)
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

bool ZRMXPeerUserCheck::isOwnUser(QTcpSocket* socket) const
{
    Lookup lookup;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        lookup = mLookup;
    }
    const long uid = lookup ? lookup(socket) : peerUid(socket);
    return uid >= 0 && static_cast<uid_t>(uid) == ::getuid();
}

void ZRMXPeerUserCheck::setLookup(Lookup lookup)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLookup = std::move(lookup);
}
