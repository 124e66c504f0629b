/*
 * Keeps one process-wide desktop state, which is filled with defaults on first use and never
 * freed, and lets tests change its fields. Each setter makes its write under the state's mutex,
 * and the public ResetDesktop restores the defaults under the same lock.
 */
#include "SimDesktop.h"

#include "PlatformDesktop.h"

namespace mixora::platform
{

void ResetDesktop(DesktopState& s)
{
    s.majorVersion = 10;
    s.minorVersion = 0;
    s.buildNumber = 19045;
    s.scale = 1.0;
    s.logicalWidth = 1920;
    s.monitorCount = 1;
    s.dpiAwareness = -1;
    // One 1920x1080 monitor whose work area stops at 1040, leaving 40 pixels at the bottom outside
    // the work area.
    s.monitors.assign(1, DesktopMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}});
    s.foreground = ForegroundKind::Application;
    s.foregroundRect = {200, 150, 1400, 900};
}

DesktopState& Desktop()
{
    // The lambda runs once, during the static's initialization, so no caller can see the state
    // before its defaults are set.
    static DesktopState* state = [] {
        auto* s = new DesktopState;
        ResetDesktop(*s);
        return s;
    }();
    return *state;
}

} // namespace mixora::platform

namespace mixora::sim
{

using platform::Desktop;
using platform::DesktopRect;

namespace
{

DesktopRect ToRect(const Rect& r)
{
    return {static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
            static_cast<LONG>(r.bottom)};
}

} // namespace

void SetWindowsBuildNumber(unsigned long build)
{
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    Desktop().buildNumber = static_cast<DWORD>(build);
}

void SetScreenScale(double scale)
{
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    Desktop().scale = scale;
}

void SetMonitorCount(int count)
{
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    Desktop().monitorCount = count;
}

int ProcessDpiAwareness()
{
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    return Desktop().dpiAwareness;
}

void SetMonitors(const Rect* areas, const Rect* workAreas, int count)
{
    // Null arrays or a count below one leave the monitors unchanged, so at least one always
    // remains. Both arrays must hold count entries.
    if (areas == nullptr || workAreas == nullptr || count < 1)
        return;
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    Desktop().monitors.clear();
    for (int i = 0; i < count; ++i)
        Desktop().monitors.push_back({ToRect(areas[i]), ToRect(workAreas[i])});
}

void SetForegroundApplicationWindow(Rect rect)
{
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    Desktop().foreground = platform::ForegroundKind::Application;
    Desktop().foregroundRect = ToRect(rect);
}

void SetForegroundDesktopWindow()
{
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    // Only the kind changes; foregroundRect keeps the last application window's rectangle.
    Desktop().foreground = platform::ForegroundKind::Desktop;
}

void SetForegroundShellWindow()
{
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    Desktop().foreground = platform::ForegroundKind::Shell;
}

void SetNoForegroundWindow()
{
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    Desktop().foreground = platform::ForegroundKind::None;
}

void ResetDesktop()
{
    // Locks here, whereas the first reset inside Desktop runs before any other thread can reach
    // the state.
    std::lock_guard<std::mutex> lock(Desktop().mutex);
    platform::ResetDesktop(Desktop());
}

} // namespace mixora::sim
