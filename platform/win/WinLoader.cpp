/*
 * Wraps dlopen, dlsym, dlclose and stat in the Windows loader and file-attribute calls,
 * translating failures into Windows error numbers through SetLastError. A process-wide table
 * counts, for each dlopen handle, the loads that have not yet been freed. GetProcAddress and
 * FreeLibrary accept only handles in that table, with GetProcAddress also accepting the system
 * pseudo modules. GetModuleFileNameW accepts those handles as well as null or the executable's own
 * handle, which GetModuleHandleW enters into the table. Each LoadLibraryW holds one dlopen
 * reference, so it must be matched by one FreeLibrary.
 */
#include "WinLoader.h"

#include "PlatformFaults.h"
#include "PlatformModules.h"
#include "PlatformText.h"
#include "WinSync.h"

#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace mixora::platform;

namespace
{

// Live modules: handle value -> number of loads not yet freed.
struct ModuleTable
{
    std::mutex mutex;
    // dlopen returns the same handle when a library is loaded again, so repeated loads raise one
    // count instead of adding entries.
    std::map<void*, int> loads;
};

ModuleTable& Modules()
{
    // Allocated once and never deleted, so it stays usable during static destruction at exit.
    static ModuleTable* table = new ModuleTable;
    return *table;
}

bool IsLiveModule(HMODULE module)
{
    auto& t = Modules();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.loads.count(module) != 0;
}

// Examples: "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
std::string ParentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Example: a 10-unit text with size 4 writes 3 units and a terminator and returns 4. With size 11
// it writes everything, returns 10 and sets ERROR_SUCCESS.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() + 1 > size)
    {
        text.copy(buffer, size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

} // namespace

DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    if (auto fault = MIXORA_FAULT("GetFileAttributesW"))
    {
        SetLastError(*fault);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string path = ToUtf8(lpFileName);
    if (path.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st
    {
    };
    struct stat link
    {
    };
    // lstat inspects the link itself, while the following stat follows it. Together they tell a
    // dangling link apart from a missing file.
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (!found && isLink)
    {
        // A link whose target is gone still exists itself.
        SetLastError(ERROR_SUCCESS);
        return FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
    }
    if (!found)
    {
        // errno still comes from the failed stat of the path, because the parent's stat runs only
        // inside this branch.
        if (errno == ENOENT)
        {
            struct stat parent
            {
            };
            // Picks between the two not-found errors: the folder exists but the file is missing,
            // or the folder itself is missing.
            const bool folder = ::stat(ParentOf(path).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode);
            SetLastError(folder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        }
        else if (errno == ENOTDIR)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else if (errno == EACCES)
            SetLastError(ERROR_ACCESS_DENIED);
        else if (errno == ENAMETOOLONG)
            SetLastError(ERROR_INVALID_NAME);
        else
            SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // access checks the process's real ids, so a file the process cannot write is reported
    // read-only.
    if (::access(path.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    const auto slash = path.find_last_of('/');
    // With no slash, find_last_of gives npos, and npos + 1 wraps to 0. Example: ".cfg" therefore
    // checks path[0] and is marked hidden.
    if (slash + 1 < path.size() && path[slash + 1] == '.')
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // A plain, writable, non-hidden file gets FILE_ATTRIBUTE_ARCHIVE, never 0. The reparse bit is
    // added afterwards, so a link to such a file gets ARCHIVE plus REPARSE_POINT.
    if (attributes == 0)
        attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (isLink)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    SetLastError(ERROR_SUCCESS);
    return attributes;
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (auto fault = MIXORA_FAULT("LoadLibraryW"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    const std::string path = ToUtf8(lpLibFileName);
    // A relative name would be looked up along the library search path.
    if (path.empty() || path[0] != '/')
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load time, so missing dependencies fail here and not at a
    // later call. RTLD_LOCAL keeps the library's symbols out of later lookups by other libraries.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto& t = Modules();
    std::lock_guard<std::mutex> lock(t.mutex);
    ++t.loads[handle];
    SetLastError(ERROR_SUCCESS);
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (auto fault = MIXORA_FAULT("GetProcAddress"))
    {
        SetLastError(*fault);
        return nullptr;
    }
    // System pseudo modules are not in the table, so they are checked first and answered by
    // FindSystemProc.
    if (IsSystemModule(hModule))
    {
        FARPROC proc = lpProcName != nullptr && reinterpret_cast<uintptr_t>(lpProcName) >= 0x10000
                           ? FindSystemProc(hModule, lpProcName)
                           : nullptr;
        SetLastError(proc != nullptr ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND);
        return proc;
    }
    if (!IsLiveModule(hModule))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Ordinals (values below 65536) are not supported.
    if (lpProcName == nullptr || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000)
    {
        // Values below 0x10000 are ordinals, and a null name gets the same answer.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    ::dlerror();
    // The pending dlerror text is cleared first so that no stale error carries over; success is
    // judged only by a non-null result.
    void* symbol = ::dlsym(hModule, lpProcName);
    if (symbol == nullptr)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    {
        auto& t = Modules();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.loads.find(hLibModule);
        if (it == t.loads.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The entry is erased when its count reaches zero, so a later call with the same handle
        // gets ERROR_INVALID_HANDLE.
        if (--it->second == 0)
            t.loads.erase(it);
    }
    ::dlclose(hLibModule);
    // The table lock is released before dlclose, so code that runs during unloading can call back
    // into the table without deadlocking. Success sets no last error.
    return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName)
{
    if (lpModuleName != nullptr)
    {
        // Only the system libraries that every process has loaded are known.
        HMODULE system = FindSystemModule(lpModuleName);
        SetLastError(system != nullptr ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND);
        return system;
    }
    // dlopen(nullptr) returns the main program's handle and adds a reference each time. The first
    // call keeps that reference for the table, and later calls drop the extra one.
    void* self = ::dlopen(nullptr, RTLD_NOW);
    auto& t = Modules();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The executable stays loaded; its handle is live for ever.
    if (t.loads.count(self) == 0)
        t.loads[self] = 1;
    else
        ::dlclose(self);
    return static_cast<HMODULE>(self);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    if (auto fault = MIXORA_FAULT("GetModuleFileNameW"))
    {
        SetLastError(*fault);
        return 0;
    }
    std::string path;
    // Opened and closed at once, only to learn the executable's handle value for the comparison
    // below.
    void* self = ::dlopen(nullptr, RTLD_NOW);
    if (self != nullptr)
        ::dlclose(self);
    if (hModule == nullptr || hModule == self)
    {
        char buffer[PATH_MAX + 1];
        // readlink writes no terminator, so only the returned length n is used.
        const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
        if (n <= 0)
        {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        path.assign(buffer, static_cast<size_t>(n));
    }
    else
    {
        if (!IsLiveModule(hModule))
        {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        link_map* map = nullptr;
        if (::dlinfo(hModule, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = map->l_name;
    }
    return CopyOut(ToUtf16(path), lpFilename, nSize);
}
