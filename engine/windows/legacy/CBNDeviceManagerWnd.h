#pragma once

// The hidden window of a CBNDeviceManager. Its window procedure hands every
// message but a few system ones to the owner's handler, under the object's
// mutex, so that Release from another thread waits for a running handler
// and no handler starts after it was cleared. Messages arrive only while
// the creating thread dispatches its queue.

#include "ZonThreadMutex.h"

#include "WinUser.h"

class CBNDeviceManager;

class CBNDeviceManagerWnd
{
public:
    using MessageHandler = void (*)(CBNDeviceManager* owner, UINT message, WPARAM wParam, LPARAM lParam);

    static constexpr const char16_t* kClassName = u"CBNDeviceManagerWnd";
    static constexpr const char16_t* kWindowTitle = u"Brennic_Device_Manager_Window";

    CBNDeviceManagerWnd(CBNDeviceManager* owner, MessageHandler handler);
    virtual ~CBNDeviceManagerWnd();
    CBNDeviceManagerWnd(const CBNDeviceManagerWnd&) = delete;
    CBNDeviceManagerWnd& operator=(const CBNDeviceManagerWnd&) = delete;

    // Registers the window class (a failure is ignored) and creates the
    // window; false when no window could be made.
    bool Create();
    // Clears the handler and destroys the window. From a thread other than
    // the window's the destruction fails: the window is then asked to close
    // and waited for up to 5 s.
    void Release();

    HWND GetWindow() const { return m_window; }

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    CBNDeviceManager* m_owner;
    MessageHandler m_handler;
    HWND m_window = nullptr;
    CZonThreadMutex m_mutex;
};
