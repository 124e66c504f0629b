#pragma once

// The foreground window and the monitors, from the simulated desktop
// (SimDesktop.h). The desktop window, the shell window and the simulated
// foreground application window are window handles of their own; the
// program's own windows (WinUser.h) have no rectangle here.

#include "WinError.h"
#include "WinTypes.h"

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

struct MONITORINFO
{
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;
constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;

// Null when no window is in the foreground.
HWND GetForegroundWindow();
HWND GetDesktopWindow();
HWND GetShellWindow();
// The monitor that holds the largest part of the window; with
// MONITOR_DEFAULTTONULL null when the window lies on none.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags);
// cbSize must be at least sizeof(MONITORINFO).
BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
