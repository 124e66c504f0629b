#pragma once

// Process enumeration and image names over /proc. Process handles come from
// OpenProcess (WinSharedMemory.h) and are closed with CloseHandle.

#include "WinError.h"
#include "WinTypes.h"

constexpr DWORD PROCESS_NAME_NATIVE = 0x00000001;

// The ids of the running processes, as many as cb bytes hold; *lpcbNeeded
// receives the number of bytes written. Entries of /proc that cannot be read
// are left out.
BOOL K32EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded);
inline BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded)
{
    return K32EnumProcesses(lpidProcess, cb, lpcbNeeded);
}

// The full path of the process's executable (UTF-8), with the " (deleted)"
// mark of a replaced executable removed. *lpdwSize is the buffer size in
// bytes on entry and the length without the terminator on success;
// ERROR_INSUFFICIENT_BUFFER when the path does not fit, ERROR_ACCESS_DENIED
// when the process's executable cannot be read (another user's process, a
// kernel thread).
BOOL QueryFullProcessImageNameA(HANDLE hProcess, DWORD dwFlags, LPSTR lpExeName, PDWORD lpdwSize);
