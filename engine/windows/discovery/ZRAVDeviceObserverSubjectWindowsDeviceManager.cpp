/*
 * Filters the WM_DEVICECHANGE broadcasts of the embedded device manager down to arrivals and
 * removals of device interfaces whose class the mask selects and whose path gives a nonzero device
 * type, then raises the observers' change. Init starts the unit and then the device manager with
 * this object as context. The static trampoline casts that context back and hands the broadcast to
 * DeviceManagerCallback. Arrivals wait kArrivalWaitMs first, and three device families must also
 * pass a driver check; removals notify at once.
 */
#include "ZRAVDeviceObserverSubjectWindowsDeviceManager.h"

#include "CGraphDriverInfo.h"
#include "CZonScopeTrace.h"
#include "ZRAVWindowsDevicePath.h"
#include "ZonLog.h"
#include "ZonString.h"

#include "WinDeviceClasses.h"
#include "WinSync.h"

#include <cstddef>
#include <string>

ZON_LOG_CHANNEL("ZRAVDeviceObserverSubjectWindowsDeviceManager");

namespace
{
// Pairs one device-mask bit with the interface class it enables; IsClassInMask tests a class
// against each entry whose bit is set.
struct MaskClass
{
    int32_t bit;
    const GUID* classGuid;
};

const MaskClass kMaskClasses[] = {{1, &GUID_DEVINTERFACE_USB_DEVICE},
                                  {2, &KSCATEGORY_CAPTURE},
                                  {4, &KSCATEGORY_VIDEO},
                                  {8, &KSCATEGORY_AUDIO},
                                  {16, &GUID_DEVINTERFACE_MONITOR}};

// The broadcast's name, read no further than the broadcast's own size says
// and at most 511 units.
std::u16string InterfaceName(const DEV_BROADCAST_DEVICEINTERFACE_W* broadcast)
{
    // The bytes before the name field; a size at or below this means the broadcast carries no
    // name, and the result is empty.
    const size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (broadcast->dbcc_size <= offset)
        return std::u16string();
    // The name units the size can hold: a size of offset + 20 with 2-byte WCHAR gives 10 units,
    // and the loop below still stops early at a terminator.
    size_t units = (broadcast->dbcc_size - offset) / sizeof(WCHAR);
    if (units > ZRAVDeviceObserverSubjectWindowsDeviceManager::kMaxNameUnits)
        units = ZRAVDeviceObserverSubjectWindowsDeviceManager::kMaxNameUnits;
    std::u16string name;
    // Copying unit by unit with both bounds keeps the read inside the broadcast even when the name
    // has no terminator.
    for (size_t i = 0; i < units && broadcast->dbcc_name[i] != 0; ++i)
        name.push_back(broadcast->dbcc_name[i]);
    return name;
}
} // namespace

ZRAVDeviceObserverSubjectWindowsDeviceManager::ZRAVDeviceObserverSubjectWindowsDeviceManager()
    // The subject adds no keys: it uses the base table itself, so that its
    // registrations and those of the other subjects are one set and the
    // manager raises the public change once.
    : ZRAVDeviceObserverSubject(kUnitName, ZRAVDeviceObserverSubject::GetMyObjectProperties())
{
}

ZRAVDeviceObserverSubjectWindowsDeviceManager::~ZRAVDeviceObserverSubjectWindowsDeviceManager()
{
    m_deviceManager.Release();
}

ZRAVResult ZRAVDeviceObserverSubjectWindowsDeviceManager::Init()
{
    ZRAVResult result = ZRAVUnit::Init();
    // The device manager starts only when the unit did; the result stays the unit's own.
    if (result.Succeeded())
        m_deviceManager.Init(this, &ZRAVDeviceObserverSubjectWindowsDeviceManager::DeviceManagerCallbackStatic,
                             nullptr);
    return result;
}

void ZRAVDeviceObserverSubjectWindowsDeviceManager::Deinit()
{
    m_deviceManager.Release();
    ZRAVUnit::Deinit();
}

void ZRAVDeviceObserverSubjectWindowsDeviceManager::DeviceManagerCallbackStatic(void* context, int32_t eventCode,
                                                                               void* eventData)
{
    // Without a context there is no subject to call, so the event is dropped.
    if (context == nullptr)
        return;
    static_cast<ZRAVDeviceObserverSubjectWindowsDeviceManager*>(context)->DeviceManagerCallback(
        eventCode, static_cast<DEV_BROADCAST_HDR*>(eventData));
}

bool ZRAVDeviceObserverSubjectWindowsDeviceManager::IsClassInMask(const GUID& classGuid) const
{
    // With the mask 3 that the platform sets, only the USB device and capture classes (bits 1 and
    // 2) match; audio and monitor broadcasts give false.
    const int32_t mask = GetDeviceMask();
    for (const MaskClass& entry : kMaskClasses)
    {
        if ((mask & entry.bit) != 0 && IsEqualGUID(classGuid, *entry.classGuid))
            return true;
    }
    return false;
}

void ZRAVDeviceObserverSubjectWindowsDeviceManager::DeviceManagerCallback(int32_t eventCode,
                                                                          DEV_BROADCAST_HDR* eventData)
{
    // Any other event code returns before the trace and the log line, so only arrivals and
    // removals are recorded.
    if (eventCode != static_cast<int32_t>(DBT_DEVICEARRIVAL) &&
        eventCode != static_cast<int32_t>(DBT_DEVICEREMOVECOMPLETE))
        return;
    static const char* const kFunction = "ZRAVDeviceObserverSubjectWindowsDeviceManager::DeviceManagerCallback";
    ZON_SCOPE_TRACE(kFunction);

    bool known = false;
    HRESULT query = E_FAIL;
    GraphDriverInfoData info{};
    std::string name;
    // Only device-interface broadcasts large enough to reach the name are read; a null event or
    // another type leaves known false, and it is logged and dropped.
    if (eventData != nullptr && eventData->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE &&
        eventData->dbch_size >= offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name))
    {
        const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(eventData);
        const std::u16string wideName = InterfaceName(broadcast);
        name = ZonString_Utf16ToUtf8(wideName);
        // The driver query runs for each interface broadcast, but its outcome is used only on
        // arrival.
        query = CGraphDriverInfo::QueryDriverInfo(wideName.c_str(), &info, 1);
        known = IsClassInMask(broadcast->dbcc_classguid) &&
                ZRAVWindowsDevicePath::GetDeviceTypeFromDevicePath(name) != 0;
    }
    ZON_INF(kFunction, "#### Device Observer: %s (0x%08X) -> %s notify", GetDeviceChangeEventName(eventCode),
            static_cast<unsigned>(eventCode), known ? "do" : "don't");
    if (!known)
        return;

    if (eventCode == static_cast<int32_t>(DBT_DEVICEARRIVAL))
    {
        ZON_INF(kFunction, "#### Device Observer: wait %d msec to let reappeared device initialize", kArrivalWaitMs);
        // This blocks the thread that dispatches the device manager's messages, so the device has
        // time to initialise before observers look at it.
        Sleep(kArrivalWaitMs);
        bool notify = true;
        // When the driver query failed, the check is skipped and the arrival notifies.
        if (SUCCEEDED(query))
        {
            const int32_t family = ZRAVWindowsDevicePath::GetDeviceTypeFromDevicePath(name);
            // For these families the arrival notifies only with the USB audio class driver and a
            // parent id found in the path; the parent id itself is discarded.
            if (family == 4 || family == 5 || family == 8)
            {
                std::string parent;
                notify = IsUsbAudioClassDriver(&info) && GetParentDeviceIdFromDevicePath(name, parent).Succeeded();
            }
        }
        if (notify)
            NotifyDeviceObservers(true);
        return;
    }
    // Removals of known devices notify at once, with no wait or driver check.
    NotifyDeviceObservers(true);
}
