#pragma once

// The listening side of the single-instance channel. The running instance
// listens on 127.0.0.1 at the port of ZRMXIpcPort(); a later start sends
// one command: "1" brings the window to the front (openWindow), "2" quits
// (close). Messages are a signed big-endian 32-bit length and that many
// bytes of decimal digits.
//
// The object lives on the GUI thread and emits its signals there; the
// listening socket and every connection live on the IPC thread, which
// decodes and hands each command to the GUI thread. Only connections from a
// process of the same user are served; a payload longer than 16 bytes or a
// negative length closes the connection.

#include <QHash>
#include <QObject>
#include <functional>

class QByteArray;
class QTcpServer;
class QTcpSocket;
class QThread;

// The port of the channel: the program setting "ipcPort", 28198 by default.
quint16 ZRMXIpcPort();

class ZRMXIpcServer : public QObject
{
    Q_OBJECT
public:
    // Made on the first call (GUI thread): starts the IPC thread and listens.
    static ZRMXIpcServer* instance();

    // Closes the listening socket and ends the IPC thread. GUI thread.
    void stop();

    // Whether the peer at the other end of an accepted connection runs as
    // this process's user. Replaceable for tests; the default reads the
    // socket's owner from /proc/net/tcp.
    using PeerCheck = std::function<bool(QTcpSocket*)>;
    static void setPeerCheck(PeerCheck check);
    static bool peerIsOwnUser(QTcpSocket* socket);

    // Sockets and buffers held on the IPC thread (for tests).
    int connectionCount() const;
    // Whether the listening socket listens.
    bool isListening() const;

    static constexpr int kMaxPayload = 16;

signals:
    void openWindow();
    void close();

public slots:
    void ReadyRead();
    void ClientDisconnected();
    void ClientConnected();

private:
    ZRMXIpcServer();
    void startListening();
    void drop(QTcpSocket* socket);
    void handleCommand(int command);

    QTcpServer* mServer = nullptr;
    QThread* mThread = nullptr;
    QHash<QTcpSocket*, QByteArray*> mBuffers;
    QHash<QTcpSocket*, int*> mPendingLengths;
};
