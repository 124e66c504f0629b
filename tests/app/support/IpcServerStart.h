#pragma once

// Starts the program's IPC server in a test program. The server's thread
// must end before the process tears down Qt's statics, so a server started
// here is stopped once every test of the process has run.

#include "ZRMXIpcServer.h"

#include <gtest/gtest.h>

namespace mixora::apptest
{

namespace detail
{

inline bool gIpcServerStarted = false;

class IpcServerStop : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (gIpcServerStarted)
            ZRMXIpcServer::instance()->stop();
    }
};

inline ::testing::Environment* const gIpcServerStop = ::testing::AddGlobalTestEnvironment(new IpcServerStop);

} // namespace detail

// Sets the server's port and starts it; it listens once its thread is up.
inline ZRMXIpcServer* StartIpcServer(quint16 port)
{
    ZRMXSetIpcPort(port);
    ZRMXIpcServer* server = ZRMXIpcServer::instance();
    detail::gIpcServerStarted = true;
    return server;
}

} // namespace mixora::apptest
