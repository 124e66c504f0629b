#pragma once

// A controller client of the program's control server on a real loopback
// socket, for the tests that build the main view model.

#include "ZRMXWebsocketServerEventManager.h"

#include "websocket/server/support/WebsocketServerTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace mixora::test
{

// Connects a new client once the server listens and waits until the server
// counts it. Call through ASSERT_NO_FATAL_FAILURE.
inline void ConnectControlClient(ZRMXWebsocketServerEventManager* server,
                                 std::unique_ptr<websockettest::TestClient>& client)
{
    ASSERT_NE(nullptr, server);
    ASSERT_TRUE(websockettest::WaitUntil([&] { return server->isListening(); }));
    client = std::make_unique<websockettest::TestClient>();
    ASSERT_TRUE(client->open(server->listeningPort()));
    ASSERT_TRUE(websockettest::WaitUntil([&] { return server->clientCount() == 1; }));
}

} // namespace mixora::test
