/*
 * Sets up the program's Qt application: after the base setup it loads the views' images and fonts,
 * keeps the program running with no window open, and restarts the hardware settings reader with
 * false when a widget gains focus, or with true once the last window closes. The other methods
 * hand their work to MainViewModel or the main window.
 */
#include "ZRMXApplication.h"

#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"
#include "ZRQTSafeConnect.h"

ZRMXApplication::ZRMXApplication(int& argc, char** argv, int flags, const std::string& language)
    : ZRQTApplication(argc, argv, flags, language)
{
    // The base registered the Qt library's images; the views' images follow.
    ZRMXLoadViewResources();
    // Without this, closing the last window would quit the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ZRMXStyle::installFonts();
    ZRQTSafeConnect::connect(this, &QApplication::focusChanged, this,
                             [](QWidget*, QWidget* now)
                             {
                                 // Qt passes null when focus leaves the program's widgets; only a
                                 // gain of focus restarts the reader.
                                 if (now != nullptr)
                                     MainViewModel::instance()->startHardwareSettingsReader(false);
                             });
    ZRQTSafeConnect::connect(this, &QGuiApplication::lastWindowClosed, this,
                             [] { MainViewModel::instance()->startHardwareSettingsReader(true); });
}

void ZRMXApplication::showPreferences()
{
    MainViewModel::instance()->showPreferences();
}

void ZRMXApplication::hidePreferences()
{
    MainViewModel::instance()->hidePreferences();
}

void ZRMXApplication::minimizeWindow()
{
    // Does nothing while no main window exists.
    if (MainWindow* window = MainWindow::instance())
        window->showMinimized();
}

void ZRMXApplication::showMainWindow()
{
    MainViewModel::instance()->showMainWindow();
}
