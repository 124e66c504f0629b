/*
 * Implements process enumeration and executable-path lookup by reading the Linux /proc filesystem.
 * K32EnumProcesses treats the numeric directory names under /proc as process ids, and
 * QueryFullProcessImageNameA turns a handle into a pid through GetProcessId, then reads the
 * /proc/<pid>/exe link. Both ask the fault hook first and report their outcome through
 * SetLastError.
 */
#include "WinProcess.h"

#include "PlatformFaults.h"
#include "WinSharedMemory.h"
#include "WinSync.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

BOOL K32EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded)
{
    if (auto fault = MIXORA_FAULT("K32EnumProcesses"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    if (lpidProcess == nullptr || lpcbNeeded == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Capacity rounds down, so a cb of 10 holds two ids; enumeration stops once the buffer is
    // full, with no sign that more processes exist.
    const DWORD capacity = cb / sizeof(DWORD);
    DWORD count = 0;
    while (count < capacity)
    {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr)
            break;
        char* end = nullptr;
        errno = 0;
        const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
        // Only names made wholly of decimal digits pass; entries such as "self" leave end at the
        // start, and pid 0 or values beyond 32 bits are skipped as well.
        if (errno != 0 || end == entry->d_name || *end != '\0' || pid == 0 || pid > 0xFFFFFFFFul)
            continue;
        lpidProcess[count++] = static_cast<DWORD>(pid);
    }
    ::closedir(proc);
    *lpcbNeeded = count * static_cast<DWORD>(sizeof(DWORD));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL QueryFullProcessImageNameA(HANDLE hProcess, DWORD /*dwFlags*/, LPSTR lpExeName, PDWORD lpdwSize)
{
    if (auto fault = MIXORA_FAULT("QueryFullProcessImageNameA"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    if (lpExeName == nullptr || lpdwSize == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD pid = GetProcessId(hProcess);
    if (pid == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    char buffer[PATH_MAX + 1];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminator and returns the byte count, which is why the string below is
    // built from buffer and n.
    const ssize_t n = ::readlink(link.c_str(), buffer, PATH_MAX);
    if (n <= 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::string path(buffer, static_cast<size_t>(n));
    static const std::string kDeleted = " (deleted)";
    // The suffix is stripped only when the path is longer than it, so a path equal to the suffix
    // is kept whole.
    if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.resize(path.size() - kDeleted.size());
    // The room check counts the terminator: a 10-byte path needs *lpdwSize of at least 11.
    if (path.size() + 1 > *lpdwSize)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpExeName, path.c_str(), path.size() + 1);
    *lpdwSize = static_cast<DWORD>(path.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
