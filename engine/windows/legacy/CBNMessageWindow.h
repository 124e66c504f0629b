#pragma once

// A hidden 1x1 pop-up window of a given class name that passes every message
// to one callback (window, message, wParam, lParam, context); a callback
// result of 1 means handled. No lock: destroy it on its window's thread, or
// after that thread has stopped dispatching.

#include "WinUser.h"

#include <cstdint>

class CBNMessageWindow
{
public:
    using Callback = int32_t (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void* context);

    CBNMessageWindow();
    virtual ~CBNMessageWindow();
    CBNMessageWindow(const CBNMessageWindow&) = delete;
    CBNMessageWindow& operator=(const CBNMessageWindow&) = delete;

    // The class name is also the title. 1 created; 0 for a null name, a
    // second call while the window exists, or a failed creation.
    int32_t Create(const WCHAR* className, Callback callback, void* context);

    HWND GetWindow() const { return m_window; }

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND m_window = nullptr;
    Callback m_callback = nullptr;
    void* m_context = nullptr;
    bool m_classRegistered = false;
};
