/*
 * Wraps one hidden pop-up window. Create registers the class once per object and creates the
 * window with this object as creation parameter; WM_CREATE stores that pointer in GWLP_USERDATA.
 * WindowProc uses the pointer to call the stored callback with the stored context. The destructor
 * clears the pointer before destroying the window, so no callback runs during or after
 * destruction.
 */
#include "CBNMessageWindow.h"

CBNMessageWindow::CBNMessageWindow() = default;

CBNMessageWindow::~CBNMessageWindow()
{
    if (m_window != nullptr)
    {
        // Clearing the user data first sends every message of the destruction to DefWindowProcW
        // instead of the callback.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    m_callback = nullptr;
    m_context = nullptr;
}

int32_t CBNMessageWindow::Create(const WCHAR* className, Callback callback, void* context)
{
    if (className == nullptr || m_window != nullptr)
        return 0;
    if (!m_classRegistered)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_BYTEALIGNCLIENT | CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &CBNMessageWindow::WindowProc;
        windowClass.cbWndExtra = 8;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        windowClass.lpszClassName = className;
        // The result is not checked, for instance when a class of that name is already registered;
        // the creation below then uses whichever class has that name.
        RegisterClassExW(&windowClass);
        m_classRegistered = true;
    }
    // The callback and context are in place before the window's first
    // messages can reach them.
    m_callback = callback;
    m_context = context;
    HWND window = CreateWindowExW(0, className, className, WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, this);
    if (window == nullptr)
    {
        m_callback = nullptr;
        m_context = nullptr;
        return 0;
    }
    m_window = window;
    return 1;
}

LRESULT CBNMessageWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create != nullptr ? create->lpCreateParams : nullptr));
        return 0;
    }
    auto* self = reinterpret_cast<CBNMessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->m_callback != nullptr && IsWindow(window))
    {
        try
        {
            // Only a result of exactly 1 skips DefWindowProcW; 0 or any other value still gets the
            // default handling after the callback.
            if (self->m_callback(window, message, wParam, lParam, self->m_context) == 1)
                return 0;
        }
        catch (...)
        {
            // A failing callback leaves the message to the default handling.
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
