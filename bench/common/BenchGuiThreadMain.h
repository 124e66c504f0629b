#pragma once

// The main of a benchmark program whose benchmarks drive the GUI thread from
// a thread of their own: the main thread is the GUI thread (offscreen unless
// QT_QPA_PLATFORM names another platform) and serves them in its event loop
// until they are done.

#include <QApplication>
#include <QMetaObject>
#include <benchmark/benchmark.h>

#include <thread>

namespace mixora::bench
{

inline int RunBenchmarksBesideTheEventLoop(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::thread runner(
        [&application]
        {
            benchmark::RunSpecifiedBenchmarks();
            QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    application.exec();
    runner.join();
    benchmark::Shutdown();
    return 0;
}

} // namespace mixora::bench
