/*
 * Sends one command to an already running instance over a TCP connection to the local host at
 * ZRMXIpcPort(). The socket is made once with the singleton and reused. send connects it on demand
 * and blocks until the whole length-prefixed message is written. The disconnect and error handlers
 * abort the socket, so the next send starts from an unconnected state.
 */
#include "ZRMXIpcClient.h"

#include "ZRMXIpcServer.h"
#include "ZRMXLog.h"
#include "ZRQTSafeConnect.h"

#include <QByteArray>
#include <QDataStream>
#include <QHostAddress>
#include <QTcpSocket>
#include <cstring>

namespace
{
// Bounds both the connect wait and the write wait of send, at 30 seconds each.
constexpr int kTimeoutMs = 30000;
}

ZRMXIpcClient* ZRMXIpcClient::instance()
{
    static ZRMXIpcClient* client = new ZRMXIpcClient;
    return client;
}

ZRMXIpcClient::ZRMXIpcClient()
{
    CreateSocket();
}

void ZRMXIpcClient::CreateSocket()
{
    mSocket = new QTcpSocket(this);
    QTcpSocket* socket = mSocket;
    ZRQTSafeConnect::connect(
        socket, &QTcpSocket::connected, socket,
        [] { ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXIpcClient::CreateSocket", "Connected to Server!"); },
        Qt::DirectConnection);
    ZRQTSafeConnect::connect(
        socket, &QTcpSocket::disconnected, socket,
        [socket] {
            ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXIpcClient::CreateSocket", "Got disconnected from Server");
            socket->abort();
        },
        Qt::DirectConnection);
    ZRQTSafeConnect::connect(
        socket, &QAbstractSocket::errorOccurred, socket,
        [socket](QAbstractSocket::SocketError) {
            ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXIpcClient::CreateSocket", "Server returned error %s",
                               socket->errorString().toUtf8().constData());
            socket->abort();
        },
        Qt::DirectConnection);
    // The server never sends anything.
    ZRQTSafeConnect::connect(
        socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); }, Qt::DirectConnection);
}

bool ZRMXIpcClient::send(const std::string& command)
{
    if (mSocket == nullptr)
        return false;
    // A socket left unconnected by an earlier disconnect or error is reset and connected again.
    if (!(mSocket->isValid() && mSocket->state() == QAbstractSocket::ConnectedState))
    {
        mSocket->abort();
        mSocket->connectToHost(QHostAddress::LocalHost, ZRMXIpcPort(), QIODevice::ReadWrite);
        if (!mSocket->waitForConnected(kTimeoutMs))
            return false;
    }
    const QByteArray payload(command.c_str(), static_cast<int>(std::strlen(command.c_str())));
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, so the command "2" goes out as the bytes 00 00 00
    // 01 followed by '2'.
    stream << static_cast<qint32>(payload.size());
    mSocket->write(header);
    mSocket->write(payload);
    return mSocket->waitForBytesWritten(kTimeoutMs);
}
