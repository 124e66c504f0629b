#pragma once

// The simulated desktop: the Windows version that RtlGetVersion reports, the
// screen scale and monitor count that GDI reports, the monitors' rectangles
// and the foreground window. Thread-safe.

#include <string>

namespace mixora::sim
{

// Windows 10 (10.0) with this build number; 19045 by default.
void SetWindowsBuildNumber(unsigned long build);

// The primary screen's scale: the physical width divided by the logical
// width of 1920 pixels (1.0 by default), and the number of monitors that
// GetSystemMetrics(SM_CMONITORS) reports (1 by default).
void SetScreenScale(double scale);
void SetMonitorCount(int count);
// The value last given to SetProcessDpiAwareness, or -1 when it was never
// called since the last reset.
int ProcessDpiAwareness();

struct Rect
{
    long left;
    long top;
    long right;
    long bottom;
};

// Replaces the monitors (full area and work area each); at least one.
void SetMonitors(const Rect* areas, const Rect* workAreas, int count);

// The foreground window: an application window with that rectangle, the
// desktop window, the shell window, or none.
void SetForegroundApplicationWindow(Rect rect);
void SetForegroundDesktopWindow();
void SetForegroundShellWindow();
void SetNoForegroundWindow();

// Back to the defaults (see PlatformDesktop.h).
void ResetDesktop();

} // namespace mixora::sim
