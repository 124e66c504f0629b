/*
 * Speaks the client side of a WebSocket connection over a plain blocking TCP socket to the
 * loopback address. The constructor connects, sends the upgrade request and reads the reply byte
 * by byte up to its blank line. The connection counts as open only when that reply starts with a
 * 101 status. sendText builds and masks a frame in the reused mFrame buffer, and readFrame parses
 * a header and length before reading the payload. Both go through writeAll and readAll, which loop
 * until every byte has moved or the socket fails.
 */
#include "BenchBlockingClient.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

BlockingClient::BlockingClient(int port, int receiveBuffer)
{
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (mFd < 0)
        return;
    // Only a positive size is applied; 0 keeps the system's default receive buffer.
    if (receiveBuffer > 0)
        ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Each small frame goes out at once instead of being held back to merge with later writes.
    const int one = 1;
    ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
                                "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    writeAll(request.data(), request.size());
    std::string head;
    char byte = 0;
    // One byte per recv, so nothing past the blank line that ends the reply is taken from the
    // socket; any such bytes would belong to the first frame readFrame reads.
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)
    {
        if (::recv(mFd, &byte, 1, 0) != 1)
            return;
        head.push_back(byte);
    }
    // Every earlier failure returns with mOpen still false, so isOpen reports it.
    mOpen = head.rfind("HTTP/1.1 101", 0) == 0;
}

BlockingClient::~BlockingClient()
{
    if (mFd >= 0)
        ::close(mFd);
}

void BlockingClient::shutdown()
{
    ::shutdown(mFd, SHUT_RDWR);
}

void BlockingClient::sendText(const std::string& text)
{
    mFrame.clear();
    mFrame.push_back(static_cast<char>(0x81));
    const size_t size = text.size();
    // The mask bit is always set. Lengths below 126 fit in the second byte; otherwise 126 follows,
    // then a 16-bit big-endian length, e.g. 300 bytes gives 0xFE, 0x01, 0x2C.
    if (size < 126)
    {
        mFrame.push_back(static_cast<char>(0x80 | size));
    }
    else
    {
        mFrame.push_back(static_cast<char>(0x80 | 126));
        mFrame.push_back(static_cast<char>(size >> 8));
        mFrame.push_back(static_cast<char>(size & 0xff));
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    mFrame.append(mask, 4);
    // Byte i is XORed with mask byte i % 4.
    for (size_t i = 0; i < size; ++i)
        mFrame.push_back(static_cast<char>(text[i] ^ mask[i % 4]));
    writeAll(mFrame.data(), mFrame.size());
}

bool BlockingClient::readFrame(std::string& payload)
{
    unsigned char head[2];
    if (!readAll(head, 2))
        return false;
    // The low seven bits are the length; 126 and 127 announce 2- and 8-byte big-endian lengths
    // that follow.
    uint64_t size = head[1] & 0x7f;
    if (size == 126)
    {
        unsigned char extended[2];
        if (!readAll(extended, 2))
            return false;
        size = (static_cast<uint64_t>(extended[0]) << 8) | extended[1];
    }
    else if (size == 127)
    {
        unsigned char extended[8];
        if (!readAll(extended, 8))
            return false;
        size = 0;
        for (unsigned char b : extended)
            size = (size << 8) | b;
    }
    payload.resize(size);
    return readAll(payload.data(), size);
}

bool BlockingClient::writeAll(const char* data, size_t size)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL makes a send to a closed peer fail here instead of raising SIGPIPE.
        const ssize_t sent = ::send(mFd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool BlockingClient::readAll(void* buffer, size_t size)
{
    auto* at = static_cast<char*>(buffer);
    while (size > 0)
    {
        const ssize_t got = ::recv(mFd, at, size, 0);
        // 0 is the peer closing and a negative value an error; either ends the read with false.
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}
