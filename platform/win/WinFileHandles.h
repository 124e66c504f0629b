#pragma once

// Kernel file handles: create or open a file, read, write, size, delete, and
// unique temporary file names. Paths are POSIX paths in UTF-16. Handles are
// closed with CloseHandle (WinSync.h). Every call sets the thread's last
// error on failure; each can be made to fail through the fault switches
// under its own name ("CreateFileW", "ReadFile", ...).
//
// Differences from Windows that callers may rely on here: a file that
// CreateFileW or GetTempFileNameW creates gets mode 0600 (only the user can
// read it); CREATE_NEW creates exclusively (O_EXCL) and no disposition
// follows a symbolic link at the last path component (ERROR_ACCESS_DENIED);
// the share mode is not enforced.

#include "WinError.h"
#include "WinFileIo.h"
#include "WinLoader.h" // FILE_ATTRIBUTE_NORMAL
#include "WinTypes.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;


// INVALID_HANDLE_VALUE with the last error on failure: ERROR_FILE_NOT_FOUND
// (OPEN_EXISTING of a missing file), ERROR_FILE_EXISTS (CREATE_NEW of an
// existing one), ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reads up to nNumberOfBytesToRead bytes; 0 bytes read at the end of the
// file (success). lpOverlapped must be null.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              void* lpOverlapped);
// Writes all bytes or fails (ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ...).
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               void* lpOverlapped);
// The low 32 bits of the size, the high ones in *lpFileSizeHigh when given;
// INVALID_FILE_SIZE with the last error on failure.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL DeleteFileW(LPCWSTR lpFileName);
// uUnique 0: makes "<path><prefix, at most 3 characters><hex>.tmp" with a
// number not in use, creates the file (empty, exclusively) and returns the
// number; otherwise only forms the name from uUnique. The name needs at most
// 260 units (MAX_PATH) with its terminator; 0 with the last error on failure.
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
