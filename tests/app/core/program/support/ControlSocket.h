#pragma once

// Bare loopback sockets to the running program's control server, for tests
// that play a controller byte by byte (connected with ConnectToLoopback of
// support/LoopbackPort.h): the upgrade request and a client's text frame.

#include <QByteArray>
#include <QtGlobal>

namespace programtest
{

// The request that upgrades a connection to a WebSocket (no Origin, as a
// native controller sends it).
extern const QByteArray kUpgradeRequest;

// A client's masked text frame (texts below 126 bytes).
QByteArray TextFrame(const QByteArray& text);

} // namespace programtest
