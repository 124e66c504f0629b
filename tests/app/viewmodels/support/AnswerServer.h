#pragma once

// A plain HTTP server on 127.0.0.1 inside the test process: answers every
// GET with 200 and one body, then closes. For the update checks of the view
// model tests (the TLS road is tested with the update dialog). GUI thread.

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

namespace mixora::test
{

class AnswerServer : public QObject
{
public:
    AnswerServer();

    bool ok() const { return mServer.isListening(); }
    QUrl base() const;
    void setBody(const QByteArray& body) { mBody = body; }
    // The request lines received so far ("GET /path HTTP/1.1").
    const QList<QByteArray>& requests() const { return mRequests; }

private:
    void serve();

    QTcpServer mServer;
    QByteArray mBody;
    QList<QByteArray> mRequests;
};

} // namespace mixora::test
