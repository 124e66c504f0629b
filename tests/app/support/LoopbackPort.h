#pragma once

// Loopback ports for tests that listen: the kernel hands out a port that is
// free now, so parallel test processes never pick the same one (a port made
// from the process id can meet another test's or an outgoing connection's).
// And bare connections to such a port, for tests that play a client byte by
// byte.

#include <QHostAddress>
#include <QTcpServer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mixora::apptest
{

// A loopback port free at the time of the call, or 0 when none is given.
inline quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// One free loopback port for the whole test process, chosen on the first
// call: the IPC server listens once per process and keeps its port.
inline quint16 ProcessLoopbackPort()
{
    static const quint16 port = FreeLoopbackPort();
    return port;
}

// A TCP connection to 127.0.0.1 at the port, blocking or not (a connection
// that is not blocking may still be under way); -1 when none was made.
inline int ConnectToLoopback(quint16 port, bool blocking = true)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace mixora::apptest
