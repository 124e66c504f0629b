#pragma once

// File copy, removal, renaming and folder searches of the Windows C runtime
// and kernel. Paths are POSIX paths in UTF-16 (the caller translates the
// program's path forms). Every call sets the thread's last error; the C
// runtime calls also set errno, as the Windows C runtime does.
//
// Files that another open handle holds an advisory lock on (flock) behave as
// files opened without delete sharing on Windows: they cannot be renamed or
// deleted (ERROR_SHARING_VIOLATION, errno EACCES).

#include "WinError.h"
#include "WinTypes.h"

#include <cstdint>

constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_DISK_FULL = 112;

// Copies the file's content and permissions. With bFailIfExists false an
// existing destination is replaced.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);

// 0 on success, -1 with errno on failure. _wunlink removes a file (a
// symbolic link itself, never its target) and refuses a folder (EACCES, as
// Windows). _wrename refuses an existing destination (EEXIST). _wrmdir
// removes an empty folder (ENOTEMPTY otherwise).
int _wunlink(const WCHAR* filename);
int _wrename(const WCHAR* oldname, const WCHAR* newname);
int _wrmdir(const WCHAR* dirname);

// Attribute bits of a search entry.
constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;
constexpr unsigned _A_HIDDEN = 0x02;
constexpr unsigned _A_SYSTEM = 0x04;
constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

struct _wfinddata64_t
{
    unsigned attrib;
    int64_t time_create;
    int64_t time_access;
    int64_t time_write;
    int64_t size;
    WCHAR name[260];
};

// Folder searches. The pattern is a folder followed by a separator and a
// name pattern with '*' and '?' wildcards ("*" matches every entry, "." and
// ".." included). Entries come in a fixed order: "." and "..", then by name,
// letter case ignored. Names starting with '.' carry _A_HIDDEN; a folder
// (or a link to one) carries _A_SUBDIR. _wfindfirst64 returns a search
// handle, or -1 with errno ENOENT when nothing matches or the folder cannot
// be read; _wfindnext64 returns 0, or -1 with errno ENOENT at the end.
intptr_t _wfindfirst64(const WCHAR* filespec, _wfinddata64_t* fileinfo);
int _wfindnext64(intptr_t handle, _wfinddata64_t* fileinfo);
int _findclose(intptr_t handle);
