/*
 * Wraps three Win32 queries: the OS build number through ntdll's RtlGetVersion, whether the
 * foreground window exactly covers its monitor, and whether another process runs an executable
 * with a given file name. Each query keeps its handles local and turns every failure into false.
 */
#include "ZRQTWindowsHelper.h"

#include "WinLoader.h"
#include "WinMonitor.h"
#include "WinProcess.h"
#include "WinSharedMemory.h"
#include "WinSync.h"
#include "WinVersion.h"
#include "ZonFileIoUtilities.h"

#include <vector>

namespace ZRQTWindowsHelper
{

bool isWindowsBuildAtLeast18362()
{
    using RtlGetVersionFunction = NTSTATUS (*)(PRTL_OSVERSIONINFOW);
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // RtlGetVersion is looked up at run time from the already loaded ntdll rather than linked.
    HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
    auto rtlGetVersion =
        ntdll != nullptr ? reinterpret_cast<RtlGetVersionFunction>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    if (rtlGetVersion == nullptr || rtlGetVersion(&version) != STATUS_SUCCESS)
        version = RTL_OSVERSIONINFOW{};
    return version.dwBuildNumber >= 18362;
}

bool isForegroundWindowFullscreen()
{
    HWND window = GetForegroundWindow();
    // MONITOR_DEFAULTTONULL gives null when there is no foreground window or it lies on no
    // monitor, and the check then ends with false.
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr || window == GetDesktopWindow() || window == GetShellWindow())
        return false;
    RECT windowRect{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetWindowRect(window, &windowRect) || !GetMonitorInfoW(monitor, &info))
        return false;
    // The comparison is with rcMonitor, the whole monitor, not the work area: a maximized window
    // that leaves room for the task bar gives false.
    return windowRect.left == info.rcMonitor.left && windowRect.top == info.rcMonitor.top &&
           windowRect.right == info.rcMonitor.right && windowRect.bottom == info.rcMonitor.bottom;
}

bool findOtherProcess(const std::string& executableFileName)
{
    const DWORD ownId = GetProcessId(GetCurrentProcess());
    // A list that comes back full may have left processes out: it is asked
    // for again with twice the room until it is not full (up to more ids
    // than any machine has).
    constexpr size_t kMaxProcessIds = size_t{1} << 24;
    // Starts with room for 1024 ids and doubles it to 2048, 4096 and so on, up to 2^24.
    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    for (;;)
    {
        const DWORD room = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!K32EnumProcesses(ids.data(), room, &bytes))
            return false;
        // Fewer bytes than the room given means that the list fitted and is complete.
        if (bytes < room || ids.size() >= kMaxProcessIds)
            break;
        ids.resize(ids.size() * 2);
    }
    const size_t count = bytes / sizeof(DWORD);
    std::vector<char> path(4096);
    // The bound on ids.size() stops the loop from reading past the buffer even if count were
    // larger.
    for (size_t i = 0; i < count && i < ids.size(); ++i)
    {
        const DWORD id = ids[i];
        if (id == 0 || id == ownId)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        // A process that cannot be opened, for instance because access is denied, is skipped
        // instead of failing the search.
        if (process == nullptr)
            continue;
        // size goes in as the buffer length and comes back as the number of characters written; a
        // name longer than 4096 characters fails and that process is skipped.
        DWORD size = static_cast<DWORD>(path.size());
        const BOOL named = QueryFullProcessImageNameA(process, 0, path.data(), &size);
        CloseHandle(process);
        // Compared with ==, so letter case counts.
        if (named && ZonFileIo_GetFileName(std::string(path.data(), size)) == executableFileName)
            return true;
    }
    return false;
}

} // namespace ZRQTWindowsHelper
