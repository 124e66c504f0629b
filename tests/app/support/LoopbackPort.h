#pragma once

// Loopback ports for tests that listen: the kernel hands out a port that is
// free now, so parallel test processes never pick the same one (a port made
// from the process id can meet another test's or an outgoing connection's).

#include <QHostAddress>
#include <QTcpServer>

namespace mixora::apptest
{

// A loopback port free at the time of the call, or 0 when none is given.
inline quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// One free loopback port for the whole test process, chosen on the first
// call: the IPC server listens once per process and keeps its port.
inline quint16 ProcessLoopbackPort()
{
    static const quint16 port = FreeLoopbackPort();
    return port;
}

} // namespace mixora::apptest
