/*
 * Owns the hidden window of a device manager. Create passes this object as the creation parameter,
 * WM_CREATE stores it in GWLP_USERDATA, and WindowProc reads it back to call the handler under
 * m_mutex. Release clears the handler and the user data under the same mutex before destroying the
 * window. A message already inside WindowProc therefore finishes first, and later messages go only
 * to DefWindowProcW.
 */
#include "CBNDeviceManagerWnd.h"

#include "BNDebug.h"

#include "WinSync.h"

namespace
{
constexpr DWORD kAllTraceCategories = 0xFFFFFFFFu;
// Window messages of the shell that the handler never sees.
constexpr UINT kShellMessageA = 0xC188;
constexpr UINT kShellMessageB = 0xC1AB;
constexpr int kCloseChecks = 100;
// Together, 100 checks of 50 ms bound Release's wait for a posted close to about 5 s.
constexpr DWORD kCloseCheckSleepMs = 50;
} // namespace

CBNDeviceManagerWnd::CBNDeviceManagerWnd(CBNDeviceManager* owner, MessageHandler handler)
    : m_owner(owner), m_handler(handler)
{
}

CBNDeviceManagerWnd::~CBNDeviceManagerWnd()
{
    Release();
}

bool CBNDeviceManagerWnd::Create()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &CBNDeviceManagerWnd::WindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 8;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    // The window is created before the lock is taken; its creation messages, WM_CREATE included,
    // run WindowProc synchronously and store this object in the user data.
    HWND window = CreateWindowExW(0, kClassName, kWindowTitle, 0, 0, 0, 1, 0, nullptr, nullptr, nullptr, this);
    CZonThreadMutexLock lock(m_mutex);
    m_window = window;
    return window != nullptr;
}

void CBNDeviceManagerWnd::Release()
{
    HWND window = nullptr;
    {
        CZonThreadMutexLock lock(m_mutex);
        m_handler = nullptr;
        window = m_window;
        m_window = nullptr;
        if (window == nullptr)
            return;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    // DestroyWindow runs outside the lock; the messages it sends find user data 0 and go straight
    // to DefWindowProcW.
    if (DestroyWindow(window))
        return;
    BNDEBUG_TraceMessage(3, kAllTraceCategories, u"CBNDeviceManagerWnd::Release() - Error 0x%08x in DestroyWindow()\n",
                         GetLastError());
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    for (int check = 0; check < kCloseChecks && IsWindow(window); ++check)
        Sleep(kCloseCheckSleepMs);
}

LRESULT CBNDeviceManagerWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create != nullptr ? create->lpCreateParams : nullptr));
        return 0;
    }
    if (message == WM_ACTIVATEAPP || message == WM_POWERBROADCAST || message == kShellMessageA ||
        message == kShellMessageB)
        return DefWindowProcW(window, message, wParam, lParam);
    // The user data is read here before locking and read again under the lock, because Release may
    // clear it in between.
    auto* self = reinterpret_cast<CBNDeviceManagerWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && IsWindow(window))
    {
        CZonThreadMutexLock lock(self->m_mutex);
        // The handler is cleared, under this lock, before the object goes.
        if (self->m_handler != nullptr && GetWindowLongPtrW(window, GWLP_USERDATA) != 0)
            self->m_handler(self->m_owner, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
