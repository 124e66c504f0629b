#pragma once

// Device arrival and removal through a hidden window: the manager registers
// its window for device-interface notifications of seven interface classes
// and hands every WM_DEVICECHANGE event to one callback (context, event
// code, event data). It runs no message loop: events arrive, and the
// callback runs, on the thread that called Init, while it dispatches its
// messages.
//
// Init and Release from the window's thread; Release from another thread
// waits for a running callback.

#include "WinUser.h"

#include <cstdint>
#include <memory>

class CBNDeviceManagerWnd;

// The name of a device-change event code; "???" for an unknown one.
const char* GetDeviceChangeEventName(int32_t eventCode);

class CBNDeviceManager
{
public:
    using Callback = void (*)(void* context, int32_t eventCode, void* eventData);
    static constexpr int kInterfaceClassCount = 7;

    CBNDeviceManager();
    virtual ~CBNDeviceManager();
    CBNDeviceManager(const CBNDeviceManager&) = delete;
    CBNDeviceManager& operator=(const CBNDeviceManager&) = delete;

    // Releases what a previous Init made, creates the window and registers
    // it; failures there are not reported (the window then never delivers
    // anything). Always 1.
    virtual int32_t Init(void* context, Callback callback, void* unused);
    virtual void Release();

    void OnDeviceChange(UINT message, WPARAM wParam, LPARAM lParam);

    // The window, null while released or when it could not be made.
    HWND GetWindow() const;
    // Registrations that succeeded.
    int GetNotificationCount() const;

private:
    std::unique_ptr<CBNDeviceManagerWnd> m_window;
    HDEVNOTIFY m_notifications[kInterfaceClassCount] = {};
    void* m_context = nullptr;
    Callback m_callback = nullptr;
};
