/*
 * Answers the foreground-window and monitor queries from the shared desktop state returned by
 * Desktop(), reading it under that state's mutex. Three fixed handles stand for the desktop, shell
 * and foreground application windows, and WindowRectLocked maps each of them to a rectangle.
 * MonitorFromWindow picks the monitor with the largest overlap with that rectangle and encodes its
 * index as a 1-based handle, which GetMonitorInfoW decodes back into an index. GetMonitorInfoW and
 * GetWindowRect first ask the fault hook, which can force a failure with a chosen error.
 */
#include "WinMonitor.h"

#include "PlatformDesktop.h"
#include "PlatformFaults.h"
#include "WinSync.h"

#include <algorithm>

using namespace mixora::platform;

namespace
{

// Handle values of the desktop's own windows; they never collide with the
// program's windows, whose handles are small counters.
HWND const kDesktopWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0010));
HWND const kShellWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0020));
HWND const kApplicationWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0030));

// Monitor handles are 1-based indexes.
HMONITOR MonitorHandle(size_t index)
{
    // Adding one keeps index 0 from becoming a null handle: the first monitor is handle 1, and
    // GetMonitorInfoW subtracts the one again.
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1));
}

RECT ToRect(const DesktopRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// The rectangle of a window of the desktop; false for other handles.
bool WindowRectLocked(const DesktopState& desktop, HWND hwnd, DesktopRect& rect)
{
    // The desktop and shell windows both report the first monitor's full area; callers hold
    // desktop.mutex before calling.
    if (hwnd == kDesktopWindow || hwnd == kShellWindow)
    {
        rect = desktop.monitors.front().area;
        return true;
    }
    // The application handle has a rectangle only while an application is in front; after the
    // foreground changes, the same handle is answered as unknown.
    if (hwnd == kApplicationWindow && desktop.foreground == ForegroundKind::Application)
    {
        rect = desktop.foregroundRect;
        return true;
    }
    return false;
}

int64_t Overlap(const DesktopRect& a, const DesktopRect& b)
{
    // Computed in 64 bits so the sides and their product cannot overflow; {0,0,100,100} against
    // {50,50,200,200} gives 50 by 50, an overlap of 2500.
    const int64_t width = std::min<int64_t>(a.right, b.right) - std::max<int64_t>(a.left, b.left);
    const int64_t height = std::min<int64_t>(a.bottom, b.bottom) - std::max<int64_t>(a.top, b.top);
    // Rectangles that only touch or lie apart give a zero or negative side and count as no
    // overlap.
    return width > 0 && height > 0 ? width * height : 0;
}

} // namespace

HWND GetForegroundWindow()
{
    auto& desktop = Desktop();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    switch (desktop.foreground)
    {
    case ForegroundKind::Application:
        return kApplicationWindow;
    case ForegroundKind::Desktop:
        return kDesktopWindow;
    case ForegroundKind::Shell:
        return kShellWindow;
    case ForegroundKind::None:
        break;
    }
    return nullptr;
}

HWND GetDesktopWindow()
{
    return kDesktopWindow;
}

HWND GetShellWindow()
{
    return kShellWindow;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags)
{
    auto& desktop = Desktop();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    DesktopRect rect;
    if (WindowRectLocked(desktop, hwnd, rect))
    {
        // Starting best at 0 chooses a monitor only when it truly overlaps; on a tie the strict
        // comparison keeps the earlier monitor.
        int64_t best = 0;
        size_t bestIndex = 0;
        for (size_t i = 0; i < desktop.monitors.size(); ++i)
        {
            const int64_t overlap = Overlap(rect, desktop.monitors[i].area);
            if (overlap > best)
            {
                best = overlap;
                bestIndex = i;
            }
        }
        if (best > 0)
            return MonitorHandle(bestIndex);
    }
    // Handles without a rectangle, such as the program's own windows, or with no overlap end here:
    // both non-null flags fall back to the first monitor, and any other flag gives null.
    if (dwFlags == MONITOR_DEFAULTTOPRIMARY || dwFlags == MONITOR_DEFAULTTONEAREST)
        return MonitorHandle(0);
    return nullptr;
}

BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi)
{
    if (auto fault = MIXORA_FAULT("GetMonitorInfoW"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    if (lpmi == nullptr || lpmi->cbSize < sizeof(MONITORINFO))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& desktop = Desktop();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    const uintptr_t value = reinterpret_cast<uintptr_t>(hMonitor);
    // Rejects 0 and any value past the monitor count before the 1-based handle is turned into an
    // index.
    if (value == 0 || value > desktop.monitors.size())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const DesktopMonitor& monitor = desktop.monitors[value - 1];
    lpmi->rcMonitor = ToRect(monitor.area);
    lpmi->rcWork = ToRect(monitor.work);
    // Handle 1, the first monitor, is the one flagged primary.
    lpmi->dwFlags = value == 1 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    if (auto fault = MIXORA_FAULT("GetWindowRect"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    if (lpRect == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& desktop = Desktop();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    DesktopRect rect;
    // Only the desktop's own windows have rectangles here; any other handle fails.
    if (!WindowRectLocked(desktop, hWnd, rect))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = ToRect(rect);
    return TRUE;
}
