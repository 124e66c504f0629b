#pragma once

// The simulated desktop: Windows version, screen scale, monitors and the
// foreground window (internal; tests set it through SimDesktop.h).

#include "WinTypes.h"

#include <mutex>
#include <vector>

namespace mixora::platform
{

struct DesktopRect
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct DesktopMonitor
{
    DesktopRect area;
    DesktopRect work;
};

enum class ForegroundKind
{
    None,
    Application,
    Desktop,
    Shell,
};

struct DesktopState
{
    std::mutex mutex;
    DWORD majorVersion = 10;
    DWORD minorVersion = 0;
    DWORD buildNumber = 19045;
    double scale = 1.0;
    int logicalWidth = 1920;
    int monitorCount = 1;
    int dpiAwareness = -1; // never set
    std::vector<DesktopMonitor> monitors;
    ForegroundKind foreground = ForegroundKind::Application;
    DesktopRect foregroundRect;
};

// The state, with its defaults: Windows 10 build 19045, scale 1.0, one
// monitor of 1920 x 1080 with a 40 pixel task bar, and an application window
// in the foreground that does not fill it.
DesktopState& Desktop();
void ResetDesktop(DesktopState& state);

} // namespace mixora::platform
