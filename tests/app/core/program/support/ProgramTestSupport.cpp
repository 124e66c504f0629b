/*
 * Holds the one application object all program tests share, with helpers that run its event loop
 * under a watchdog or briefly.
 */
#include "ProgramTestSupport.h"

#include "ZRMXApplication.h"
#include "support/MainViewModelProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

namespace programtest
{

ZRMXApplication* Application()
{
    static int argc = 1;
    static char name[] = "program-tests";
    static char* argv[] = {name, nullptr};
    // A function-local static is built once, on the first call; argc and argv are static because
    // the application keeps referring to them.
    static ZRMXApplication* application = []
    {
        auto* made = new ZRMXApplication(argc, argv, 0, "en");
        mixora::apptest::PrepareMainViewModelProcess();
        return made;
    }();
    return application;
}

int RunEventLoop(const std::function<void()>& first)
{
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout,
                     [&]
                     {
                         timedOut = true;
                         QCoreApplication::exit(99);
                     });
    watchdog.start(20000);
    if (first)
        QTimer::singleShot(0, first);
    const int code = QCoreApplication::exec();
    // A watchdog exit reports -1 instead of its 99, so callers can tell a timeout from a real exit
    // code.
    return timedOut ? -1 : code;
}

void Pump(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // Each round handles events for at most 5 ms, so the pump overruns its time only slightly.
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int OpenDescriptorCount()
{
    // Each entry of /proc/self/fd is one open descriptor of this process.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::AllEntries)
                                .size());
}

} // namespace programtest
