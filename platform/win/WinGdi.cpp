/*
 * Answers screen queries from the shared Desktop() state, holding its mutex for every read or
 * write. There is a single screen device context, the address of a function-local static, which
 * GetDC hands out for a null window and the other calls compare against. The screen's height is
 * always derived from its logical width at 16:9, and its physical size follows the desktop scale.
 */
#include "WinGdi.h"

#include "PlatformDesktop.h"
#include "PlatformFaults.h"
#include "WinSync.h"

#include <cmath>

using namespace mixora::platform;

namespace
{

// The one screen context; its value is only compared.
HDC ScreenDc()
{
    // Its address is unique and stable for the process's lifetime, which is all a context
    // comparison needs.
    static int screen = 0;
    return reinterpret_cast<HDC>(&screen);
}

} // namespace

HDC GetDC(HWND hWnd)
{
    if (auto fault = MIXORA_FAULT("GetDC"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    if (hWnd != nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return ScreenDc();
}

int ReleaseDC(HWND /*hWnd*/, HDC hDC)
{
    // Sets no last error, even when it rejects a context.
    return hDC == ScreenDc() ? 1 : 0;
}

int GetDeviceCaps(HDC hdc, int index)
{
    if (hdc != ScreenDc())
        return 0;
    auto& desktop = Desktop();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    // Example: 1920 logical pixels give a height of 1080. At scale 1.5, DESKTOPHORZRES is 2880 and
    // DESKTOPVERTRES is lround(1620.0) = 1620.
    const double logicalHeight = desktop.logicalWidth * 9.0 / 16.0;
    switch (index)
    {
    case HORZRES:
        return desktop.logicalWidth;
    case VERTRES:
        return static_cast<int>(logicalHeight);
    case DESKTOPHORZRES:
        return static_cast<int>(std::lround(desktop.logicalWidth * desktop.scale));
    case DESKTOPVERTRES:
        return static_cast<int>(std::lround(logicalHeight * desktop.scale));
    case LOGPIXELSX:
        // Fixed at 96, whatever the scale or the recorded DPI awareness.
        return 96;
    default:
        return 0;
    }
}

int GetSystemMetrics(int nIndex)
{
    auto& desktop = Desktop();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    switch (nIndex)
    {
    case SM_CMONITORS:
        return desktop.monitorCount;
    case SM_CXSCREEN:
        return desktop.logicalWidth;
    case SM_CYSCREEN:
        // Integer division truncates like the cast for VERTRES, so the two calls agree, for
        // example 1366 gives 768 in both.
        return desktop.logicalWidth * 9 / 16;
    default:
        return 0;
    }
}

HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value)
{
    // A fault code is returned as the HRESULT itself; this call never sets the last error.
    if (auto fault = MIXORA_FAULT("SetProcessDpiAwareness"))
        return static_cast<HRESULT>(*fault);
    if (value < PROCESS_DPI_UNAWARE || value > PROCESS_PER_MONITOR_DPI_AWARE)
        return E_INVALIDARG;
    auto& desktop = Desktop();
    std::lock_guard<std::mutex> lock(desktop.mutex);
    desktop.dpiAwareness = static_cast<int>(value);
    return S_OK;
}
