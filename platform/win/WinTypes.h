/*
 * Declares the Windows-shaped scalar, text, handle and GUID types of the platform layer, with
 * fixed widths so that DWORD, LONG and HRESULT keep 32 bits on 64-bit Linux. Distinct incomplete
 * structs give each handle family its own pointer type. The GUID helpers compare field by field
 * and are constexpr, so GUID constants can be compared at compile time. The small word-split
 * helpers and MAX_PATH follow the Windows values.
 */
#pragma once

// Basic Windows-shaped types of the platform layer. Windows text is UTF-16
// (char16_t); the integer widths are those of 64-bit Windows (LONG and DWORD
// are 32 bits wide even though long is 64 bits on Linux).

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
// STDAPI gives C linkage and an HRESULT result. The calling-convention macros above expand to
// nothing.
#define STDAPI extern "C" HRESULT

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using HRESULT = int32_t;
using LSTATUS = int32_t;
using ATOM = uint16_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using FLOAT = float;

using WCHAR = char16_t;
using CHAR = char;
using LPWSTR = WCHAR*;
using PWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPBOOL = BOOL*;
using PBOOL = BOOL*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are opaque values; the layer validates every handle it is given,
// so a stale or made-up handle gives an error, never a crash.
using HANDLE = void*;
// Each of these handle types points to its own never-defined struct, so passing an HWND where an
// HKEY is expected does not compile. HANDLE, HDEVNOTIFY, HDEVINFO and HLOCAL stay plain void* and
// convert freely.
struct HKEY__;
using HKEY = HKEY__*;
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
using HDEVNOTIFY = void*;
using HDEVINFO = void*;
struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;
using HLOCAL = void*;

// A pointer with all bits set. GetCurrentProcess returns it as the process pseudo handle, and
// CloseHandle accepts it as a no-op.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Four fields matching the Windows GUID layout. Equality compares the fields, not raw bytes, so
// padding never takes part.
struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using KNOWNFOLDERID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
using REFKNOWNFOLDERID = const GUID&;
using LPGUID = GUID*;
using LPCGUID = const GUID*;

// constexpr, so GUID constants can be compared in static_assert. Two GUIDs that differ only in
// their last Data4 byte compare unequal.
inline constexpr bool IsEqualGUID(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline constexpr bool IsEqualIID(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b);
}
inline constexpr bool IsEqualCLSID(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b);
}
inline constexpr bool operator==(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b);
}
inline constexpr bool operator!=(const GUID& a, const GUID& b)
{
    return !IsEqualGUID(a, b);
}

// All fields zero, the usual "no GUID" value.
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

struct PROPERTYKEY
{
    GUID fmtid;
    DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

// Both the format GUID and the property id must match; the same GUID with pid 2 and pid 3 gives
// two different keys.
inline constexpr bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}
inline constexpr bool operator!=(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return !(a == b);
}

// A 64-bit count split into two 32-bit halves, low half first.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Counts UTF-16 characters including the terminator, so the longest path that fits has 259
// characters.
constexpr DWORD MAX_PATH = 260;

// Worked example: for 0x12345678, LOWORD gives 0x5678 and HIWORD gives 0x1234. Bits above 31 are
// ignored by both.
inline constexpr WORD LOWORD(uintptr_t v)
{
    return static_cast<WORD>(v & 0xFFFF);
}
inline constexpr WORD HIWORD(uintptr_t v)
{
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
