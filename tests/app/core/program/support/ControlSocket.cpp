#include "ControlSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace programtest
{

const QByteArray kUpgradeRequest = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

int ConnectSocket(quint16 port, bool blocking)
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

QByteArray TextFrame(const QByteArray& text)
{
    QByteArray frame;
    frame.append(static_cast<char>(0x81));
    frame.append(static_cast<char>(0x80 | text.size()));
    const char mask[4] = {0x21, 0x43, 0x65, 0x07};
    frame.append(mask, 4);
    for (int i = 0; i < text.size(); ++i)
        frame.append(static_cast<char>(text[i] ^ mask[i % 4]));
    return frame;
}

} // namespace programtest
