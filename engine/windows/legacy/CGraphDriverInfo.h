#pragma once

// Driver information of a device, known by a device interface path
// ("\\?\usb#vid_...#...#{class}") or a device instance id ("USB\VID_..."):
// its bus, vendor and product ids, driver service, class key and INF data,
// and its parent device. Texts of device paths and ids come from outside
// (device broadcasts, endpoint properties): every function here bounds what
// it reads and fails cleanly on malformed text.
//
// No shared state; any thread may call. The query takes a device-setup round
// trip and several registry reads.

#include "ZRAVDeviceCapabilities.h"
#include "ZRAVResult.h"

#include "WinTypes.h"

#include <cstdint>
#include <string>

constexpr size_t kGraphDriverInfoTextUnits = 256;

// Bus numbers of GraphDriverInfoData::nBus.
constexpr int32_t kGraphBusUnknown = -1;
constexpr int32_t kGraphBusRoot = 0;
constexpr int32_t kGraphBusIsaPnp = 1;
constexpr int32_t kGraphBusPci = 2;
constexpr int32_t kGraphBusUsb = 3;
constexpr int32_t kGraphBus1394 = 4;
constexpr int32_t kGraphBusNGene = 5;
constexpr int32_t kGraphBusHid = 7;

struct GraphDriverInfoData
{
    WCHAR szDeviceName[kGraphDriverInfoTextUnits];
    WCHAR szHardwareId[kGraphDriverInfoTextUnits];
    WCHAR szService[kGraphDriverInfoTextUnits];
    WCHAR szClassSubkey[kGraphDriverInfoTextUnits];
    WCHAR szManufacturer[kGraphDriverInfoTextUnits];
    WCHAR szInstanceId[kGraphDriverInfoTextUnits];
    WCHAR szInfDriverFile[kGraphDriverInfoTextUnits];
    WCHAR szInfDriverVersion[kGraphDriverInfoTextUnits];
    WCHAR szInfDriverDate[kGraphDriverInfoTextUnits];
    WCHAR szInfDriverDesc[kGraphDriverInfoTextUnits];
    WCHAR szInfProviderName[kGraphDriverInfoTextUnits];
    int32_t nBus;
    uint16_t wVendorId;
    uint16_t wDeviceId;
    uint16_t wSubsysVendorId;
    uint16_t wSubsysId;
};

class CGraphDriverInfo
{
public:
    // Fills info (zeroed first) for a device path or instance id. verbosity:
    // 0 no field trace, 1 name and hardware id, 2 all fields. S_OK when a bus
    // was found; E_POINTER, E_INVALIDARG for a malformed path, E_FAIL for an
    // empty path, an unknown device or an unknown bus (fields read so far
    // stay in info).
    static HRESULT QueryDriverInfo(const WCHAR* path, GraphDriverInfoData* info, int verbosity);
};

// "\\?\usb#vid_1234&pid_5678&mi_00#7&1a2b&0&0000#{...}\global" ->
// "USB\VID_1234&PID_5678&MI_00\7&1A2B&0&0000", cut to outputUnits - 1.
// E_POINTER for null arguments, E_INVALIDARG without a prefix or with fewer
// than three "#" after it.
HRESULT DevPath2DevId(const WCHAR* path, WCHAR* output, size_t outputUnits);
// The bus of an id by its beginning (case ignored); -1 for null or others.
int32_t GetBusFromHardwareId(const WCHAR* hardwareId);
// Service "usbaudio" with driver file "USBAUDIO.sys", exactly.
bool IsUsbAudioClassDriver(const GraphDriverInfoData* info);
// Kind 1 (USB-like) with vendor and product, kind 2 (PCI-like) with the
// subsystem halves, else kind 0.
ZRAVDeviceId GetDeviceIdsFromDriverInfo(const GraphDriverInfoData& info);
// The parent's device id (UTF-8): Ok, or ErrUnknown.
ZRAVResult GetParentDeviceId(const std::string& instanceId, std::string& parentId);
// GetParentDeviceId of the path's device id; ErrNotFound when the path is
// not a device interface path.
ZRAVResult GetParentDeviceIdFromDevicePath(const std::string& devicePath, std::string& parentId);
// Vendor and product id after the last fitting "VID_xxxx?PID_xxxx" (with at
// least four characters before "VID_"); false, outputs untouched, when the
// text does not have that form or the fields do not start with a
// hexadecimal number.
bool ParseVidPidFromDeviceId(const std::string& text, int32_t& vendorId, int32_t& productId);
