#pragma once

// How the controller tests' peer programs start their server: on a loopback
// port that is free now, and should another process take it first, on the
// next free one.

#include "support/LoopbackPort.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <utility>

namespace mixora::apptest
{

// A server from make() (a fresh, unstarted one for each try) listening on a
// free loopback port; null when ten ports could not be had.
template <typename Make>
auto ListenOnFreeLoopbackPort(Make make) -> decltype(make())
{
    decltype(make()) server;
    for (int attempt = 0; attempt < 10 && !server; ++attempt)
    {
        const int port = FreeLoopbackPort();
        auto candidate = make();
        candidate->init(port, port);
        QElapsedTimer clock;
        clock.start();
        while (!candidate->isListening() && candidate->portSearchPassCount() == 0 && clock.elapsed() < 20000)
        {
            QEventLoop pause;
            QTimer::singleShot(5, &pause, &QEventLoop::quit);
            pause.exec();
        }
        if (candidate->isListening())
            server = std::move(candidate);
    }
    return server;
}

} // namespace mixora::apptest
