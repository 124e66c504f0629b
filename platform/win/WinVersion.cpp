/*
 * Serves RtlGetVersion from a table of simulated system libraries. FindSystemModule matches a
 * library name against the table without regard to case and returns the address of the matching
 * entry as its module handle. IsSystemModule checks whether a handle is one of those addresses,
 * and FindSystemProc looks a function name up in that entry's list. RtlGetVersion fills the
 * caller's record from the simulated desktop's version fields while holding the desktop's mutex.
 */
#include "WinVersion.h"

#include "PlatformDesktop.h"
#include "PlatformFaults.h"
#include "PlatformModules.h"
#include "PlatformText.h"

#include <cstring>

using namespace mixora::platform;

namespace
{

// A name a caller can look up, with the pointer returned for it; FindSystemProc compares names
// case-sensitively with strcmp.
struct SystemProc
{
    const char* name;
    FARPROC proc;
};

// One library in the table: a name matched without regard to case, and the procCount entries that
// start at procs.
struct SystemModule
{
    const char16_t* name;
    const SystemProc* procs;
    size_t procCount;
};

// The function's address is stored as a FARPROC, so a caller has to cast it back to
// RtlGetVersion's real signature before calling it.
const SystemProc kNtdllProcs[] = {
    {"RtlGetVersion", reinterpret_cast<FARPROC>(&RtlGetVersion)},
};

// procCount is worked out from the array size, so a new kNtdllProcs entry needs no other change
// here.
const SystemModule kSystemModules[] = {
    {u"ntdll.dll", kNtdllProcs, sizeof kNtdllProcs / sizeof kNtdllProcs[0]},
};

// Module handles of the system libraries point at their table entries.
HMODULE HandleOf(const SystemModule& module)
{
    // The entry's address is its handle, so each entry has its own handle for the life of the
    // program; this file only compares handles by value.
    return reinterpret_cast<HMODULE>(const_cast<SystemModule*>(&module));
}

} // namespace

namespace mixora::platform
{

HMODULE FindSystemModule(const char16_t* name)
{
    // A null name finds nothing instead of building a string from null.
    if (name == nullptr)
        return nullptr;
    const std::u16string wanted(name);
    // The first matching entry wins; for example u"NTDLL.DLL" gives the ntdll entry's handle.
    for (const auto& module : kSystemModules)
        if (U16EqualsNoCase(wanted, module.name))
            return HandleOf(module);
    return nullptr;
}

bool IsSystemModule(HMODULE module)
{
    for (const auto& entry : kSystemModules)
        if (HandleOf(entry) == module)
            return true;
    return false;
}

// A handle that is not from the table, null included, matches no entry and gives nullptr.
FARPROC FindSystemProc(HMODULE module, const char* name)
{
    for (const auto& entry : kSystemModules)
    {
        if (HandleOf(entry) != module)
            continue;
        for (size_t i = 0; i < entry.procCount; ++i)
            if (std::strcmp(entry.procs[i].name, name) == 0)
                return entry.procs[i].proc;
    }
    return nullptr;
}

} // namespace mixora::platform

NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW lpVersionInformation)
{
    // An injected fault comes before any argument check, and its value is returned as the status.
    if (auto fault = MIXORA_FAULT("RtlGetVersion"))
        return static_cast<NTSTATUS>(*fault);
    // A record whose size field is below the full structure size is rejected and left untouched.
    if (lpVersionInformation == nullptr || lpVersionInformation->dwOSVersionInfoSize < sizeof(RTL_OSVERSIONINFOW))
        return STATUS_INVALID_PARAMETER;
    auto& desktop = Desktop();
    // The lock makes the three version fields one consistent reading.
    std::lock_guard<std::mutex> lock(desktop.mutex);
    lpVersionInformation->dwMajorVersion = desktop.majorVersion;
    lpVersionInformation->dwMinorVersion = desktop.minorVersion;
    lpVersionInformation->dwBuildNumber = desktop.buildNumber;
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    // Only the first character is cleared, which yields an empty service-pack string;
    // dwOSVersionInfoSize keeps the caller's value.
    lpVersionInformation->szCSDVersion[0] = 0;
    return STATUS_SUCCESS;
}
