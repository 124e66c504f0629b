#pragma once

// The Windows version as ntdll's RtlGetVersion reports it. The function is
// reached as Windows programs reach it: GetModuleHandleW(L"ntdll.dll") and
// GetProcAddress(module, "RtlGetVersion"). The values come from the
// simulated desktop (SimDesktop.h).

#include "WinTypes.h"

using NTSTATUS = LONG;
constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);

struct RTL_OSVERSIONINFOW
{
    ULONG dwOSVersionInfoSize;
    ULONG dwMajorVersion;
    ULONG dwMinorVersion;
    ULONG dwBuildNumber;
    ULONG dwPlatformId;
    WCHAR szCSDVersion[128];
};
using PRTL_OSVERSIONINFOW = RTL_OSVERSIONINFOW*;

constexpr ULONG VER_PLATFORM_WIN32_NT = 2;

// STATUS_INVALID_PARAMETER unless the record's size field is at least
// sizeof(RTL_OSVERSIONINFOW).
NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW lpVersionInformation);
