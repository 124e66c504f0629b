#pragma once

// Whose process is at the other end of a loopback TCP connection that a
// local server of the program accepted. The program serves only processes
// of its own user: the kernel tells the owner of the peer's own socket (its
// socket diagnostics, or the table of all TCP sockets where it has none).
//
// Threads: peerUid and isOwnUser run on the thread of the socket;
// setLookup may be called from any thread.

#include <functional>
#include <mutex>

class QTcpSocket;

class ZRMXPeerUserCheck
{
public:
    // Tells the user id of the peer of a socket, -1 when unknown.
    using Lookup = std::function<long(QTcpSocket*)>;

    // The kernel's answer for an IPv4 connection: the user id of the process
    // that owns the peer's socket, -1 when unknown.
    static long peerUid(QTcpSocket* socket);

    // Whether the peer is a process of this process's user, as the lookup
    // set tells, else as peerUid does. An unknown owner is not.
    bool isOwnUser(QTcpSocket* socket) const;
    // Replaces the lookup (tests); an empty function restores peerUid.
    void setLookup(Lookup lookup);

private:
    mutable std::mutex mMutex;
    Lookup mLookup;
};
