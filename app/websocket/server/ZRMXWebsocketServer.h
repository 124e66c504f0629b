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
// nothing but the texts that cross as queued calls (and the status values
// below, which are atomic).
//
// Limits: an incoming message (or frame) above 1 MiB closes its connection;
// a client that stops reading is dropped once 4 MiB of texts wait for it,
// so a stalled controller can neither hold the others back nor make the
// program's memory grow without end.
//
// The class is abstract: the control server derives from it and serves the
// requests.

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>

class QThread;
class QTimer;
class QWebSocket;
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
    // Unsent bytes above which a client that stopped reading is dropped.
    static constexpr qint64 kMaxPendingOutgoingBytes = 4 * 1024 * 1024;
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
    // Server thread.
    bool startWebSocketServer();
    bool searchPort();
    void sendToClients(const QString& message);
    void closeServer();

    int firstPort = 0;
    int currentPort = 0;
    int lastPort = 0;
    QWebSocketServer* server = nullptr;
    QList<QWebSocket*> clients;
    QThread* serverThread = nullptr;
    // The next pass of a port search that found the range taken.
    QTimer* portRetryTimer = nullptr;

    std::atomic<bool> listening{false};
    std::atomic<int> boundPort{0};
    std::atomic<int> connectedClients{0};
    std::atomic<int> failedPortSearchPasses{0};
    std::atomic<int> receivedTexts{0};
};
