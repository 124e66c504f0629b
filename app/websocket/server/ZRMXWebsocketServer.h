#pragma once

// The WebSocket endpoint of the control protocol: plain ws on 127.0.0.1, on
// the first free port of a range (1824 to 1834). It accepts a controller
// whose handshake names the origin "file://" or none, hands every text
// message it receives to processTextMessage on the GUI thread, and sends
// every outgoing text to every connected client.
//
// Threads: the object itself lives on the GUI thread, which calls init,
// sendJSONrpc and stop and receives processTextMessage. The listening
// server, the client sockets, the port search and all sending live on the
// server thread; `clients` is touched only there. The two threads share
// nothing but the texts: received ones cross as queued calls, outgoing ones
// wait in a queue under a mutex (and the status values and test settings
// below are atomic or under a lock of their own).
//
// Limits: an incoming message (or frame) above 1 MiB closes its connection,
// and the frames of messages that clients have begun but not finished hold
// at most 8 MiB together (a frame still arriving is one connection's, at
// most 1 MiB, and Qt gives up on it after 5 s); a client that stops reading is dropped once 4 MiB of
// texts wait for it, so a stalled controller can neither hold the others
// back nor make the program's memory grow without end. Every byte a
// connection has to send counts toward that bound, the pongs and close
// frames its QWebSocket writes as well as the texts, and it is looked at
// with every write: a client that pings and never reads the pongs is
// dropped as well (its connection is read no further from that write on).
//
// Reading: a connection is read only while fewer than
// kMaxQueuedTextsPerClient of its texts wait for the GUI thread; at that
// many it is read no further until the GUI thread has served half of
// them. Its socket then holds what it had read (one read at most, which
// takes twice kReceiveBufferSize at most) or takes up to kHeldReadAhead,
// and TCP's flow control holds the client back, so that what waits stays
// bounded whatever the client's pace, and a job posted to the GUI thread
// (a quit) waits behind a few texts, not a flood. Texts are still served
// in the order they came, each once.
//
// Connections: only processes of the program's own user are served. A
// connection from another user's process, or from one whose owner cannot be
// told, is closed at once, before its handshake: it takes no place, and
// nothing is logged. At most kMaxClients connections whose handshake has
// completed are open at once, and none is taken while fewer than
// kReservedDescriptors descriptors are left below the process's limit: the
// program's own threads, pipes and devices need them (a thread that finds
// none ends the process). A connection beyond that is closed at once, before
// its handshake (one whose handshake was under way when the last place was
// taken is answered without the upgrade), and the ones already open are
// served on. The newest is refused rather than the oldest closed: a
// controller stays connected for the whole session to hear the
// notifications, and closing the oldest would let any local process push it
// off by opening connections; a refused controller can try again, and is
// served once a connection has closed.
// Handshakes under way have kMaxHandshakes places of their own, and there it
// is the other way round: when they are all taken, a new connection takes the
// place of the oldest handshake under way. A controller completes its
// handshake within a moment of connecting, so only a connection that dawdles
// loses its place, and connections that never finish their handshakes cannot
// keep a controller out.
//
// Sending: the texts handed over meanwhile go out together on the server
// thread's next turn. They are encoded and framed once, and the same bytes
// are written to every client's connection with one flush each, so that a
// broadcast costs one write per client and not one per client and text,
// and no encoding per client; a client whose socket is full only keeps its
// own texts waiting. The connections send without delay (TCP_NODELAY): a
// write leaves at once instead of waiting for the client to acknowledge the
// one before.
//
// The class is abstract: the control server derives from it and serves the
// requests.

#include "ZRMXPeerUserCheck.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QThread;
class QTimer;
class QWebSocket;
class QWebSocketCorsAuthenticator;
class QWebSocketServer;
class ZRMXWebSocketDatasourceBase;

class ZRMXWebsocketServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultFirstPort = 1824;
    static constexpr int kDefaultLastPort = 1834;
    // The pause between two passes over a range whose ports are all taken.
    static constexpr int kPortRetryIntervalMs = 1000;
    // The largest incoming message or frame; a bigger one closes its
    // connection.
    static constexpr quint64 kMaxIncomingMessageSize = 1024 * 1024;
    // The bytes of all messages that clients have begun and not finished;
    // the frame that goes beyond closes its connection.
    static constexpr quint64 kMaxUnfinishedIncomingBytes = 8 * 1024 * 1024;
    // Unsent bytes above which a client that stopped reading is dropped.
    static constexpr qint64 kMaxPendingOutgoingBytes = 4 * 1024 * 1024;
    // Texts of one client handed to the GUI thread and not yet served, at
    // most; its connection is read again once half of them are served.
    static constexpr int kMaxQueuedTextsPerClient = 64;
    // What the socket of a client that is read no further still takes from
    // the system while it holds less.
    static constexpr qint64 kHeldReadAhead = 64 * 1024;
    // The system's receive buffer of every connection (the system doubles
    // it): what it holds for a client that the program has not read yet,
    // and so what one read of the socket takes at most, whatever the
    // system's own limits.
    static constexpr int kReceiveBufferSize = 256 * 1024;
    // Open connections at most whose handshake has completed.
    static constexpr int kMaxClients = 64;
    // Handshakes under way at most, beside the clients; a new connection
    // beyond closes the oldest of them.
    static constexpr int kMaxHandshakes = 32;
    // Descriptors left to the rest of the program: a connection that would
    // leave fewer below the process's limit is refused.
    static constexpr int kReservedDescriptors = 64;
    // How long a connection may take to complete its handshake.
    static constexpr int kHandshakeTimeoutMs = 10000;
    // The pause before accepting again after the system refused a
    // connection (no descriptor left, for one).
    static constexpr int kAcceptRetryMs = 250;
    // How long stop lets the clients take their last texts and the closing
    // handshake.
    static constexpr int kStopGraceMs = 250;

    ZRMXWebsocketServer();
    // Stops a server that still runs: its thread must end before the object
    // goes.
    ~ZRMXWebsocketServer() override;
    ZRMXWebsocketServer(const ZRMXWebsocketServer&) = delete;
    ZRMXWebsocketServer& operator=(const ZRMXWebsocketServer&) = delete;

    // GUI thread, once: starts the server thread, which searches the range
    // 1824 to 1834 for a port; returns without waiting for it. The second
    // form searches another range (tests). A call while the server runs
    // changes nothing.
    void init();
    void init(int firstPortOfRange, int lastPortOfRange);

    virtual void setDataSource(ZRMXWebSocketDatasourceBase* dataSource) = 0;
    // GUI thread: closes the listening server and every connection (the
    // texts sent before still leave, with a short grace for each client) and
    // ends the server thread; returns once it has ended. Texts handed to
    // sendJSONrpc afterwards are dropped, and so are received texts that
    // had not reached processTextMessage yet. A second call does nothing.
    virtual void stop();

    // Status, readable from any thread.
    bool isListening() const { return listening.load(); }
    // The port bound, 0 while none is.
    int listeningPort() const { return boundPort.load(); }
    // The accepted clients that have not disconnected.
    int clientCount() const { return connectedClients.load(); }
    // Passes over the range that found every port taken.
    int portSearchPassCount() const { return failedPortSearchPasses.load(); }
    // Text messages taken from the clients and handed to the GUI thread.
    int receivedTextCount() const { return receivedTexts.load(); }
    // Connections open now (clients and handshakes under way), and those
    // refused because the cap or the descriptors were reached.
    int openConnectionCount() const { return openConnections.load(); }
    int refusedConnectionCount() const { return refusedConnections.load(); }
    // Handshakes under way closed to make room for a newer connection.
    int displacedHandshakeCount() const { return displacedHandshakes.load(); }
    // Connections closed because another user's process (or one whose owner
    // could not be told) opened them.
    int otherUserConnectionCount() const { return otherUserConnections.load(); }
    // Bytes of unfinished incoming messages held now.
    quint64 unfinishedIncomingBytes() const { return unfinishedBytes.load(); }

    // The cap on clients for connections accepted from now on (a test's); 0
    // or less restores kMaxClients. Any thread.
    void setClientLimit(int limit) { clientLimit = limit > 0 ? limit : kMaxClients; }
    // The same for the handshakes under way (0 or less restores
    // kMaxHandshakes). Any thread.
    void setHandshakeLimit(int limit) { handshakeLimit = limit > 0 ? limit : kMaxHandshakes; }
    // Replaces the lookup of a connection's owner for connections accepted
    // from now on (a test's); an empty function restores the kernel's. Any
    // thread.
    void setPeerUidLookup(ZRMXPeerUserCheck::Lookup lookup) { peerUserCheck.setLookup(std::move(lookup)); }

signals:
    void closed();

public slots:
    // GUI thread: sends the text to every connected client, in the order of
    // the calls; returns at once.
    void sendJSONrpc(const QString& message);
    // GUI thread: one received text message, in the order of arrival per
    // client, never after stop. Nothing here.
    virtual void processTextMessage(const QString& message);

private slots:
    void onNewConnection();
    void socketDisconnected();

private:
    // A connection accepted whose handshake is under way.
    struct Handshake
    {
        QPointer<QTcpSocket> socket;
        QPointer<QTimer> timeout;
    };

    // Server thread.
    bool startWebSocketServer();
    bool searchPort();
    void onNewTcpConnection();
    void onAcceptError();
    bool mayAccept();
    void closeOldestHandshake();
    void confirmHandshake(QWebSocketCorsAuthenticator* authenticator);
    QTcpSocket* forgetHandshake(const QWebSocket* upgraded);
    void countOpenConnections();
    void dropStalledClient(QWebSocket* socket);
    void sendWaitingTexts();
    void closeServer();

    int firstPort = 0;
    int currentPort = 0;
    int lastPort = 0;
    // Does the handshakes of the connections the listener accepts.
    QWebSocketServer* server = nullptr;
    QList<QWebSocket*> clients;
    QThread* serverThread = nullptr;
    // Each client's connection, taken over from its handshake: the texts
    // are written to it directly, framed once for all clients. Its
    // QWebSocket owns it.
    QHash<const QWebSocket*, QPointer<QTcpSocket>> clientConnections;
    // The listening socket (server thread).
    QTcpServer* listener = nullptr;
    // Oldest first.
    std::vector<Handshake> handshakes;
    // Tells whether a connection comes from a process of this user.
    ZRMXPeerUserCheck peerUserCheck;
    // The next pass of a port search that found the range taken.
    QTimer* portRetryTimer = nullptr;
    // Accepting again after the system refused a connection.
    QTimer* acceptRetryTimer = nullptr;
    // Lives on the server thread: the sending job is posted to it.
    QObject* courier = nullptr;

    // The texts handed to sendJSONrpc and not yet sent, and whether a job
    // to send them is on its way to the server thread.
    std::mutex outgoingMutex;
    std::vector<QString> outgoing;
    bool sendPosted = false;

    std::atomic<int> clientLimit{kMaxClients};
    std::atomic<int> handshakeLimit{kMaxHandshakes};
    std::atomic<bool> listening{false};
    std::atomic<int> boundPort{0};
    std::atomic<int> connectedClients{0};
    std::atomic<int> openConnections{0};
    std::atomic<int> refusedConnections{0};
    std::atomic<int> displacedHandshakes{0};
    std::atomic<int> otherUserConnections{0};
    std::atomic<quint64> unfinishedBytes{0};
    std::atomic<int> failedPortSearchPasses{0};
    std::atomic<int> receivedTexts{0};
};
