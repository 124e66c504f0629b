#pragma once

// Screen device capabilities, system metrics and the process's DPI
// awareness, from the simulated desktop (SimDesktop.h). The screen is
// 1920 logical pixels wide; its physical width follows the scale.

#include "WinError.h"
#include "WinTypes.h"

struct HDC__;
using HDC = HDC__*;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int DESKTOPVERTRES = 117;
constexpr int DESKTOPHORZRES = 118;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CMONITORS = 80;

// The screen's device context for a null window; other windows are not
// supported (null).
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// 0 for an unknown context or index.
int GetDeviceCaps(HDC hdc, int index);
int GetSystemMetrics(int nIndex);

// With a fixed underlying type every int is a value of the enumeration, so
// that SetProcessDpiAwareness can refuse one outside it without undefined
// behaviour.
enum PROCESS_DPI_AWARENESS : int
{
    PROCESS_DPI_UNAWARE = 0,
    PROCESS_SYSTEM_DPI_AWARE = 1,
    PROCESS_PER_MONITOR_DPI_AWARE = 2,
};

// Recorded only (SimDesktop.h reads it back); E_INVALIDARG for a value
// outside the enumeration.
HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value);
