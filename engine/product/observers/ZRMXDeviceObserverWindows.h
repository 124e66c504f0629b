#pragma once

// Fires when the microphone's "Mic In" device interface arrives or is
// removed, after the driver bridge has enumerated its devices again. The
// hidden device-change window belongs to the thread that calls Init: the
// notifications run there, while that thread pumps its messages. Init,
// Deinit and the destructor on that thread.

#include "CBNDeviceManager.h"
#include "ZRMXDeviceObserverBase.h"

class ZRMXDeviceObserverWindows : public ZRMXDeviceObserverBase
{
public:
    static constexpr const char* kObjectName = "Device Observer Windows";
    // Units of a broadcast's interface name that are looked at.
    static constexpr size_t kMaxInterfaceNameUnits = 511;

    ZRMXDeviceObserverWindows();
    ~ZRMXDeviceObserverWindows() override;

    ZRAVResult Init() override;
    void Deinit() override;
    bool IsEndpointObserver() override { return false; }

    static void DeviceChangeCallback(void* context, int32_t eventCode, void* eventData);
    void OnDeviceChange(int32_t eventCode, void* eventData);

    HWND GetDeviceWindow() const { return m_deviceManager.GetWindow(); }

private:
    CBNDeviceManager m_deviceManager;
};
