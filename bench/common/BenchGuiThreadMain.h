#pragma once

// The main of a benchmark program that needs the Qt GUI: the main thread is
// the GUI thread (offscreen unless QT_QPA_PLATFORM names another platform).
// RunBenchmarksOnTheGuiThread runs the benchmarks on it;
// RunBenchmarksBesideTheEventLoop runs them on a thread of their own, for
// benchmarks that drive the GUI thread from outside, while the main thread
// serves them in its event loop until they are done. A program that makes
// its application object itself (the program's own, as its entry makes it)
// calls RunBesideTheEventLoop with it.

#include <QApplication>
#include <QMetaObject>
#include <benchmark/benchmark.h>

#include <functional>
#include <thread>

namespace mixora::bench
{

namespace detail
{

// The application and the benchmark library set up; `run` runs the
// benchmarks with the application.
template <class Run>
int RunWithApplication(int argc, char** argv, Run run)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    run(application);
    benchmark::Shutdown();
    return 0;
}

} // namespace detail

inline int RunBenchmarksOnTheGuiThread(int argc, char** argv)
{
    return detail::RunWithApplication(argc, argv, [](QApplication&) { benchmark::RunSpecifiedBenchmarks(); });
}

// Runs the benchmarks on a thread of their own while this thread (the GUI
// thread) serves the application's event loop, until they are done.
inline void RunBesideTheEventLoop(QCoreApplication& application)
{
    std::thread runner(
        [&application]
        {
            benchmark::RunSpecifiedBenchmarks();
            QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    application.exec();
    runner.join();
}

inline int RunBenchmarksBesideTheEventLoop(int argc, char** argv)
{
    return detail::RunWithApplication(argc, argv, [](QApplication& application) { RunBesideTheEventLoop(application); });
}

// From a benchmark beside the event loop: runs a function on the GUI thread
// (in the application's event loop) and waits for it.
inline void RunOnTheGuiThread(const std::function<void()>& job)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), job, Qt::BlockingQueuedConnection);
}

} // namespace mixora::bench
