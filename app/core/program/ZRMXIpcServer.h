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
//
// A local process may not wear the program down: at most kMaxConnections
// client connections are open (a new one closes the one idle the longest),
// a connection that brings no whole message for the idle time-out is
// closed, and each command has at most one task waiting for the GUI thread
// (repeats that come meanwhile are one), so a flood of commands costs
// neither memory nor the GUI thread's time, and a "2" is served behind it.

#include <QHash>
#include <QObject>
#include <atomic>
#include <functional>

class QByteArray;
class QTcpServer;
class QTcpSocket;
class QThread;
class QTimer;

// The port of the channel: 28198. A port set by this process (tests) wins;
// builds with the tests also take the environment variable
// MIXORA_IPC_PORT, so that a test can run the program on a port of its own.
quint16 ZRMXIpcPort();
void ZRMXSetIpcPort(quint16 port);

class ZRMXIpcServer : public QObject
{
    Q_OBJECT
public:
    // Made on the first call (GUI thread): starts the IPC thread and listens.
    static ZRMXIpcServer* instance();

    // Closes the listening socket and ends the IPC thread. GUI thread.
    void stop();

    // The user id of the process at the other end of an accepted
    // connection, -1 when unknown; only connections of this process's user
    // are served. Replaceable (an empty function restores the default,
    // ZRMXPeerUserCheck::peerUid, which asks the kernel for the owner of the
    // peer's own socket).
    using PeerUidLookup = std::function<long(QTcpSocket*)>;
    static void setPeerUidLookup(PeerUidLookup lookup);

    // The idle time-out of a connection in milliseconds (tests shorten it;
    // 0 or less restores kIdleTimeoutMs). Taken by connections accepted
    // afterwards.
    static void setIdleTimeoutMs(int milliseconds);

    // Sockets and buffers held on the IPC thread, and connections of this
    // user accepted since the start (for tests).
    int connectionCount() const;
    int acceptedCount() const;
    // Whether the listening socket listens.
    bool isListening() const;

    static constexpr int kMaxPayload = 16;
    static constexpr int kMaxConnections = 32;
    static constexpr int kIdleTimeoutMs = 5000;

signals:
    void openWindow();
    void close();

public slots:
    void ReadyRead();
    void ClientDisconnected();
    void ClientConnected();

private:
    // What the IPC thread holds per accepted connection.
    struct Connection
    {
        QByteArray* buffer = nullptr;
        int pendingLength = 0;
        // Restarted by every whole message; closes the connection when it
        // runs out.
        QTimer* idleTimer = nullptr;
        // When the connection came or last brought a whole message, as a
        // count of such events: the lowest is the one idle the longest.
        quint64 lastActive = 0;
    };

    ZRMXIpcServer();
    void startListening();
    void accept(QTcpSocket* socket);
    void closeIdlest();
    void drop(QTcpSocket* socket);
    void readFrom(QTcpSocket* socket);
    void dispatch(int command);
    void handleCommand(int command);

    QTcpServer* mServer = nullptr;
    QThread* mThread = nullptr;
    QHash<QTcpSocket*, Connection> mConnections;
    quint64 mActivity = 0;
    // Whether a task for command 1 and for command 2 waits for the GUI
    // thread.
    std::atomic<bool> mOpenPending{false};
    std::atomic<bool> mClosePending{false};
};
