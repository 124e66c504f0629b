#pragma once

// Device installation and configuration-manager calls over the simulated
// machine's device tree.

#include "WinError.h"
#include "WinTypes.h"

using DEVINST = DWORD;
using PDEVINST = DEVINST*;
using CONFIGRET = DWORD;

constexpr CONFIGRET CR_SUCCESS = 0x00000000;
constexpr CONFIGRET CR_INVALID_POINTER = 0x00000003;
constexpr CONFIGRET CR_INVALID_FLAG = 0x00000004;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x00000005;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0000000D;
constexpr CONFIGRET CR_FAILURE = 0x00000013;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x0000001A;

constexpr DWORD MAX_DEVICE_ID_LEN = 200;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;
constexpr DWORD SPDRP_HARDWAREID = 0x00000001;
constexpr DWORD SPDRP_COMPATIBLEIDS = 0x00000002;
constexpr DWORD SPDRP_SERVICE = 0x00000004;
constexpr DWORD SPDRP_DRIVER = 0x00000009;
constexpr DWORD SPDRP_MFG = 0x0000000B;
constexpr DWORD SPDRP_FRIENDLYNAME = 0x0000000C;

struct SP_DEVINFO_DATA
{
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

// INVALID_HANDLE_VALUE with the thread's last error on failure.
HDEVINFO SetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent);
// ERROR_INVALID_DEVINST_NAME for a text that cannot be an instance id (empty,
// longer than 199 units, or holding blanks, control characters, "/" or ":"),
// ERROR_NO_SUCH_DEVINST for an id the machine does not know.
BOOL SetupDiOpenDeviceInfoW(HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND hwndParent, DWORD OpenFlags,
                            PSP_DEVINFO_DATA DeviceInfoData);
// REG_SZ or REG_MULTI_SZ text with its terminators. ERROR_INVALID_DATA for a
// property the device does not have; ERROR_INSUFFICIENT_BUFFER with the size
// needed in *RequiredSize for a buffer that is too small.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize);
BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PWSTR DeviceInstanceId,
                                 DWORD DeviceInstanceIdSize, PDWORD RequiredSize);
BOOL SetupDiDeleteDeviceInfo(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
// CR_BUFFER_SMALL unless the id and its terminator fit.
CONFIGRET CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags);
