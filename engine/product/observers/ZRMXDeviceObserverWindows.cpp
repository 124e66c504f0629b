/*
 * Turns device-change broadcasts from the device manager's window into notifications. Init
 * registers the static callback with this object as its context, and the callback forwards to
 * OnDeviceChange. That method keeps only arrivals and removals of device interfaces and copies the
 * interface name into a bounded buffer. It then asks the driver bridge about the name and, for an
 * observer of kind 1 whose name is the driver's Mic In device, updates the helper's devices and
 * fires.
 */
#include "ZRMXDeviceObserverWindows.h"

#include "CGraphDriverInfo.h"
#include "KVCMap.h"
#include "ZRMXConstants.h"
#include "ZRMXUSBAudioHelper.h"
#include "ZonString.h"

#include "WinUser.h"

#include <cstddef>
#include <cstring>
#include <string>

ZRMXDeviceObserverWindows::ZRMXDeviceObserverWindows()
    : ZRMXDeviceObserverBase(kObjectName, ZRMXDeviceObserverBase::GetMyObjectProperties())
{
}

ZRMXDeviceObserverWindows::~ZRMXDeviceObserverWindows()
{
    m_deviceManager.Release();
}

ZRAVResult ZRMXDeviceObserverWindows::Init()
{
    // The manager hands this object back as the callback's context, so the registration must be
    // released before the object goes; Deinit and the destructor do that.
    m_deviceManager.Init(this, &ZRMXDeviceObserverWindows::DeviceChangeCallback, nullptr);
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXDeviceObserverWindows::Deinit()
{
    m_deviceManager.Release();
}

void ZRMXDeviceObserverWindows::DeviceChangeCallback(void* context, int32_t eventCode, void* eventData)
{
    if (context != nullptr)
        static_cast<ZRMXDeviceObserverWindows*>(context)->OnDeviceChange(eventCode, eventData);
}

void ZRMXDeviceObserverWindows::OnDeviceChange(int32_t eventCode, void* eventData)
{
    // Going through uint32_t keeps the bits of a negative code when it is widened to WPARAM,
    // instead of sign-extending it.
    const auto event = static_cast<WPARAM>(static_cast<uint32_t>(eventCode));
    if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || eventData == nullptr)
        return;
    // Only device-interface broadcasts carry a name; it is read no further
    // than the broadcast's own size says.
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(eventData);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (header->dbch_size <= nameOffset)
        return;
    const auto* broadcast = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(eventData);
    // Example: a dbch_size of nameOffset + 20 gives 10 units. The cap keeps the copy inside name,
    // whose last unit always stays zero as the terminator.
    size_t available = (header->dbch_size - nameOffset) / sizeof(WCHAR);
    if (available > kMaxInterfaceNameUnits)
        available = kMaxInterfaceNameUnits;
    WCHAR name[kMaxInterfaceNameUnits + 1] = {};
    size_t length = 0;
    while (length < available && broadcast->dbcc_name[length] != 0)
    {
        name[length] = broadcast->dbcc_name[length];
        ++length;
    }

    GraphDriverInfoData info;
    std::memset(&info, 0, sizeof info);
    // A negative answer from the driver bridge ends the handling without a notification.
    if (CGraphDriverInfo::QueryDriverInfo(name, &info, 1) < 0)
        return;
    // Only an observer of kind 1 goes on to the path check and fires.
    if (GetNotification() != 1)
        return;
    const std::string path = ZonString_Utf16ToUtf8(std::u16string_view(name, length));
    ZRMXUSBAudioHelper& helper = ZRMXUSBAudioHelper::GetInstance();
    if (!helper.IsVirtualDevice(path, false, false, kZRMXChannelMicIn))
        return;
    helper.UpdateDevices(false);
    Fire();
}
