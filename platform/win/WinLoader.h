#pragma once

// Library loading on dlopen/dlsym with Windows error numbers, file
// attributes and the running executable's path. Paths are POSIX paths in
// UTF-16; libraries load from absolute paths only.

#include "WinError.h"
#include "WinTypes.h"

// void (*)() so that callers can cast it to the entry point's own type.
using FARPROC = void (*)();

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400; // a symbolic link

// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND (2) for a missing file
// in an existing folder, ERROR_PATH_NOT_FOUND (3) when the folder is missing.
DWORD GetFileAttributesW(LPCWSTR lpFileName);

// Null with ERROR_MOD_NOT_FOUND (126) when the library cannot be loaded
// (missing, not a library, unresolved dependencies, or a relative path).
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// Null with ERROR_PROC_NOT_FOUND (127) for a missing symbol.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);
// The executable's own module for a null name, the pseudo module of a system
// library that every process has ("ntdll.dll", see WinVersion.h); other
// names are not looked up (null with ERROR_MOD_NOT_FOUND).
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);

// The executable's path for a null module (from /proc/self/exe), else the
// library's path. A buffer that is too small receives the cut, terminated
// text; the result is then nSize with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
