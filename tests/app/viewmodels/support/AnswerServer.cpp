/*
 * Serves the update-check view model tests with plain HTTP on 127.0.0.1. The constructor listens
 * on a port the system picks, and base() builds the URL from it. Each connection is read until its
 * request head ends, its request line is recorded, and it gets the body from setBody before being
 * closed.
 */
#include "AnswerServer.h"

#include <QTcpSocket>

namespace mixora::test
{

namespace
{
// A request head larger than this is not one of ours: the socket is closed.
constexpr int kMaxRequestHead = 16 * 1024;
} // namespace

AnswerServer::AnswerServer()
{
    // With no port given, the system chooses one; ok() tells whether listening worked.
    mServer.listen(QHostAddress::LocalHost);
    connect(&mServer, &QTcpServer::newConnection, this, &AnswerServer::serve);
}

QUrl AnswerServer::base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(mServer.serverPort()));
}

void AnswerServer::serve()
{
    while (QTcpSocket* socket = mServer.nextPendingConnection())
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket]
                {
                    // The head is kept in a socket property across readyRead calls because a
                    // request may arrive in pieces.
                    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                    socket->setProperty("head", head);
                    const int end = head.indexOf("\r\n\r\n");
                    if (end < 0)
                    {
                        if (head.size() > kMaxRequestHead)
                            socket->disconnectFromHost();
                        return;
                    }
                    mRequests << head.left(head.indexOf("\r\n"));
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(mBody.size()) + "\r\n\r\n" + mBody);
                    socket->disconnectFromHost();
                });
    }
}

} // namespace mixora::test
