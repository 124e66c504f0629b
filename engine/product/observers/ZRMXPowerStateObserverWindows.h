#pragma once

// Fires 1 when the computer suspends and 0 when it resumes automatically.
// Power broadcasts reach a hidden window of the thread that calls Init; the
// notifications run there while that thread pumps its messages. Init and the
// destructor on that thread.

#include "CBNMessageWindow.h"
#include "ZRMXPowerStateObserverBase.h"

class ZRMXPowerStateObserverWindows : public ZRMXPowerStateObserverBase
{
public:
    static constexpr const char* kObjectName = "Device Observer Windows (PowerState)";

    ZRMXPowerStateObserverWindows();
    ~ZRMXPowerStateObserverWindows() override;

    // Ok whether or not the window could be made (then no power events come).
    ZRAVResult Init() override;
    void Deinit() override {}
    bool IsEndpointObserver() override { return false; }

    // Handles every message itself (answers 1).
    static int32_t PowerCallback(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void* context);

    HWND GetWindow() const { return m_window.GetWindow(); }

private:
    CBNMessageWindow m_window;
};
