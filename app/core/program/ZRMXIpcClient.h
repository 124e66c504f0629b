#pragma once

// The sending side of the single-instance channel: a start that finds the
// program running sends it one command. Used on one thread only, with
// blocking waits before any event loop runs.

#include <QObject>
#include <string>

class QTcpSocket;

class ZRMXIpcClient : public QObject
{
    Q_OBJECT
public:
    static ZRMXIpcClient* instance();

    // Sends the command text (decimal digits); true when the whole message
    // was written in time. Fails at once when nothing listens.
    bool send(const std::string& command);

signals:
    void close();

private:
    ZRMXIpcClient();
    void CreateSocket();

    QTcpSocket* mSocket = nullptr;
};
