/*
 * Tests the simulated desktop: procedure lookup with a version query, screen metrics under a
 * display scale, monitors and the foreground window, process enumeration and image names, and
 * system message text. DesktopGuard resets the simulated desktop before and after a test and
 * clears every fault switch after it, so a scale or build number set in one test never reaches the
 * next.
 */
#include "SimDesktop.h"
#include "SimFaults.h"
#include "WinFormatMessage.h"
#include "WinGdi.h"
#include "WinLoader.h"
#include "WinMonitor.h"
#include "WinProcess.h"
#include "WinSharedMemory.h"
#include "WinSync.h"
#include "WinVersion.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct DesktopGuard
{
    DesktopGuard() { mixora::sim::ResetDesktop(); }
    ~DesktopGuard()
    {
        mixora::sim::ResetDesktop();
        mixora::sim::ClearAllFaults();
    }
};

} // namespace

TEST(WinDesktop, RtlGetVersionThroughNtdll)
{
    DesktopGuard guard;
    HMODULE ntdll = GetModuleHandleW(u"NTDLL.dll");
    ASSERT_NE(nullptr, ntdll);
    using Function = NTSTATUS (*)(PRTL_OSVERSIONINFOW);
    auto function = reinterpret_cast<Function>(GetProcAddress(ntdll, "RtlGetVersion"));
    ASSERT_NE(nullptr, function);
    EXPECT_EQ(nullptr, GetProcAddress(ntdll, "RtlNoSuchFunction"));
    EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
    EXPECT_EQ(nullptr, GetModuleHandleW(u"kernel32.dll"));
    EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());

    mixora::sim::SetWindowsBuildNumber(18362);
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_EQ(STATUS_SUCCESS, function(&version));
    EXPECT_EQ(10u, version.dwMajorVersion);
    EXPECT_EQ(0u, version.dwMinorVersion);
    EXPECT_EQ(18362u, version.dwBuildNumber);
    // A size field smaller than the structure is refused, so callers must set dwOSVersionInfoSize
    // before the call.
    version.dwOSVersionInfoSize = 4;
    EXPECT_EQ(STATUS_INVALID_PARAMETER, function(&version));
}

TEST(WinDesktop, ScreenCapabilitiesFollowTheScale)
{
    DesktopGuard guard;
    mixora::sim::SetScreenScale(1.5);
    mixora::sim::SetMonitorCount(3);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(nullptr, screen);
    // HORZRES gives the logical width and DESKTOPHORZRES the physical one: 1920 x 1.5 = 2880.
    EXPECT_EQ(1920, GetDeviceCaps(screen, HORZRES));
    EXPECT_EQ(2880, GetDeviceCaps(screen, DESKTOPHORZRES));
    EXPECT_EQ(3, GetSystemMetrics(SM_CMONITORS));
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));
    EXPECT_EQ(0, GetDeviceCaps(nullptr, HORZRES));

    // -1 means no awareness has been set yet; after the call it reads back as 0, the value of
    // PROCESS_DPI_UNAWARE.
    EXPECT_EQ(-1, mixora::sim::ProcessDpiAwareness());
    EXPECT_EQ(S_OK, SetProcessDpiAwareness(PROCESS_DPI_UNAWARE));
    EXPECT_EQ(0, mixora::sim::ProcessDpiAwareness());
    EXPECT_EQ(E_INVALIDARG, SetProcessDpiAwareness(static_cast<PROCESS_DPI_AWARENESS>(7)));
}

TEST(WinDesktop, MonitorsAndTheForegroundWindow)
{
    DesktopGuard guard;
    HWND window = GetForegroundWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_NE(GetDesktopWindow(), window);
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
    ASSERT_NE(nullptr, monitor);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_EQ(1920, info.rcMonitor.right);
    EXPECT_EQ(1040, info.rcWork.bottom);
    EXPECT_EQ(MONITORINFOF_PRIMARY, info.dwFlags);

    // At x 3000 to 3500 the window touches no monitor: MONITOR_DEFAULTTONULL then gives null,
    // while MONITOR_DEFAULTTONEAREST still picks one.
    mixora::sim::SetForegroundApplicationWindow({3000, 0, 3500, 500});
    EXPECT_EQ(nullptr, MonitorFromWindow(window, MONITOR_DEFAULTTONULL));
    EXPECT_NE(nullptr, MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(3000, rect.left);
    EXPECT_FALSE(GetWindowRect(nullptr, &rect));
    EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
    mixora::sim::SetNoForegroundWindow();
    EXPECT_EQ(nullptr, GetForegroundWindow());
}

TEST(WinDesktop, ProcessesAndTheirImages)
{
    // 4096 slots; the returned byte count divided by sizeof(DWORD) is the number of ids written.
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    ASSERT_TRUE(K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes));
    ids.resize(bytes / sizeof(DWORD));
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), static_cast<DWORD>(::getpid())));

    DWORD two[2] = {};
    // A two-slot buffer is filled completely and reports 8 bytes with success, so a full buffer is
    // the only sign that ids may be missing.
    ASSERT_TRUE(K32EnumProcesses(two, sizeof two, &bytes));
    EXPECT_EQ(sizeof two, bytes);

    char own[PATH_MAX] = {};
    ASSERT_GT(::readlink("/proc/self/exe", own, sizeof own - 1), 0);
    HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(::getpid()));
    ASSERT_NE(nullptr, self);
    char path[4096];
    // size goes in as the buffer capacity and comes back as the text length without terminator,
    // hence std::string(path, size).
    DWORD size = sizeof path;
    ASSERT_TRUE(QueryFullProcessImageNameA(self, 0, path, &size));
    EXPECT_EQ(std::string(own), std::string(path, size));
    size = 4;
    EXPECT_FALSE(QueryFullProcessImageNameA(self, 0, path, &size));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_TRUE(CloseHandle(self));
    size = sizeof path;
    EXPECT_FALSE(QueryFullProcessImageNameA(self, 0, path, &size));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(WinDesktop, FormatMessageAGivesTheUtf8Text)
{
    LPSTR text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and stores its address
    // through the buffer argument, hence the cast of &text.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                            FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                        nullptr, ERROR_ACCESS_DENIED, LANG_USER_DEFAULT,
                                        reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(nullptr, text);
    // The text ends with CRLF and length counts its characters without the terminator; the buffer
    // goes back with LocalFree.
    EXPECT_EQ("Access was denied.\r\n", std::string(text, length));
    LocalFree(text);
    char small[4];
    EXPECT_EQ(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, sizeof small,
                                 nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    // A number with no system message fails with ERROR_MR_MID_NOT_FOUND, not with the buffer error
    // the four-byte buffer would otherwise cause.
    EXPECT_EQ(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD, 0, small, sizeof small, nullptr));
    EXPECT_EQ(ERROR_MR_MID_NOT_FOUND, GetLastError());
}
