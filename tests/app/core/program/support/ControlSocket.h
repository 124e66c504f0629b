#pragma once

// Bare loopback sockets to the running program's control server, for tests
// that play a controller byte by byte: the connection, the upgrade request
// and a client's text frame.

#include <QByteArray>
#include <QtGlobal>

namespace programtest
{

// The request that upgrades a connection to a WebSocket (no Origin, as a
// native controller sends it).
extern const QByteArray kUpgradeRequest;

// A TCP connection to 127.0.0.1 at the port, blocking or not (a connection
// that is not blocking may still be under way); -1 when none was made.
int ConnectSocket(quint16 port, bool blocking);

// A client's masked text frame (texts below 126 bytes).
QByteArray TextFrame(const QByteArray& text);

} // namespace programtest
