#pragma once

// The one application object of the Qt library's tests: a ZRQTApplication
// that counts the calls of its abstract operations. Made on first use and
// never destroyed (one application per process).

#include "ZRQTApplication.h"

#include <QEventLoop>
#include <QTimer>

namespace mixora::test
{

class QtCoreTestApplication : public ZRQTApplication
{
public:
    QtCoreTestApplication(int& argc, char** argv) : ZRQTApplication(argc, argv, ApplicationFlags, "en") {}

    void showPreferences() override { ++preferencesShown; }
    void hidePreferences() override { ++preferencesHidden; }
    void minimizeWindow() override { ++windowsMinimized; }

    int preferencesShown = 0;
    int preferencesHidden = 0;
    int windowsMinimized = 0;
};

QtCoreTestApplication* TestApplication();

// A fixture's first member: makes sure the application exists before the
// fixture's widgets are built.
struct ApplicationFirst
{
    ApplicationFirst() { TestApplication(); }
};

// Runs the GUI thread's event loop until done() is true, at most a generous
// time (the machine may be loaded); false when it timed out.
template <class Done>
bool RunLoopUntil(Done done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    bool timedOut = false;
    QTimer::singleShot(30000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    poll.start();
    loop.exec();
    return !timedOut;
}

} // namespace mixora::test
