#include "ProgramTestSupport.h"

#include "ZRMXApplication.h"

#include <QDir>
#include <QElapsedTimer>

namespace programtest
{

ZRMXApplication* Application()
{
    static int argc = 1;
    static char name[] = "program-tests";
    static char* argv[] = {name, nullptr};
    static ZRMXApplication* application = new ZRMXApplication(argc, argv, 0, "en");
    return application;
}

void Pump(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int OpenDescriptorCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System |
                                                                            QDir::Files | QDir::AllEntries)
                                .size());
}

} // namespace programtest
