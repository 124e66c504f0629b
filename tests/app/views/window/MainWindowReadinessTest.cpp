#include "MainWindow.h"

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace
{

QApplication* Application()
{
    static int argc = 1;
    static char name[] = "main-window-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return application;
}

TEST(MainWindowReadiness, TheFirstShowingAnnouncesTheWindowReadyOnce)
{
    Application();
    MainWindow window;
    QSignalSpy ready(&window, &MainWindow::readyForUse);
    EXPECT_EQ(0, ready.count()) << "a window made but not shown is not ready";

    window.show();
    EXPECT_EQ(1, ready.count());

    // Hidden to the tray and opened again, minimised and restored: the
    // update checks are armed only once.
    window.hide();
    window.show();
    window.showMinimized();
    window.showNormal();
    EXPECT_EQ(1, ready.count());
    window.close();
}

} // namespace
