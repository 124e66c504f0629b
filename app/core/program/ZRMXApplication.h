#pragma once

// The program's application object: the library application with the
// program's window actions. It keeps running when its last window closes,
// and window focus sets how often the microphone's hardware settings are
// polled. GUI thread only.

#include "ZRQTApplication.h"

#include <string>

class ZRMXApplication : public ZRQTApplication
{
    Q_OBJECT
public:
    ZRMXApplication(int& argc, char** argv, int flags, const std::string& language);

    void showPreferences() override;
    void hidePreferences() override;
    void minimizeWindow() override;

    // Shows the main window, creating the main view model on first use.
    void showMainWindow();
};
