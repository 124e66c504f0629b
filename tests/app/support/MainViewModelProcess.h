#pragma once

// Test programs that make the main view model. Its control server listens
// on a loopback port of this process's own, not on the program's range
// (1824 to 1834), which the tests of that range hold under a lock; and it is
// stopped when the tests end, before the process exits and takes Qt's
// network globals away under the server thread.

#include "MainViewModel.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "support/LoopbackPort.h"

#include <gtest/gtest.h>

namespace mixora::apptest
{

// Call before the first MainViewModel::instance() of the process.
inline void PrepareMainViewModelProcess()
{
    static const bool prepared = []
    {
        const quint16 port = FreeLoopbackPort();
        if (port != 0)
            MainViewModel::setControlServerPortRange(port, port);
        struct StopControlServer : ::testing::EmptyTestEventListener
        {
            void OnTestProgramEnd(const ::testing::UnitTest&) override
            {
                ZRMXWebsocketServerEventManager::instance()->stop();
            }
        };
        ::testing::UnitTest::GetInstance()->listeners().Append(new StopControlServer);
        return true;
    }();
    (void)prepared;
}

} // namespace mixora::apptest
