#pragma once

// Reports the arrival and removal of capture devices that Windows announces
// with WM_DEVICECHANGE: devices whose interface class is in the subject's
// mask and whose ids the framework knows as a capture-device family. The
// embedded device manager's window belongs to the thread that calls Init;
// the callback runs there while that thread dispatches its messages, and
// blocks it for 300 ms on each arrival of a known device.

#include "CBNDeviceManager.h"
#include "ZRAVDeviceObserverSubject.h"

#include "WinUser.h"

class ZRAVDeviceObserverSubjectWindowsDeviceManager : public ZRAVDeviceObserverSubject
{
public:
    static constexpr const char* kUnitName = "Device Observer Subject (Windows Device Manager)";
    static constexpr int kArrivalWaitMs = 300;
    static constexpr size_t kMaxNameUnits = 511;

    ZRAVDeviceObserverSubjectWindowsDeviceManager();
    ~ZRAVDeviceObserverSubjectWindowsDeviceManager() override;

    // The unit's Init, then the device manager with this subject as context.
    ZRAVResult Init() override;
    void Deinit() override;

    void DeviceManagerCallback(int32_t eventCode, DEV_BROADCAST_HDR* eventData);

    // The device manager's window (null before Init and after Deinit).
    HWND GetDeviceWindow() const { return m_deviceManager.GetWindow(); }

private:
    static void DeviceManagerCallbackStatic(void* context, int32_t eventCode, void* eventData);
    // True when the interface class is one the mask selects.
    bool IsClassInMask(const GUID& classGuid) const;

    CBNDeviceManager m_deviceManager;
};
