/*
 * Tests known-folder lookup, the temp path and system message formatting in the shell layer. The
 * roaming application-data folder comes from XDG_CONFIG_HOME when that is absolute, and otherwise
 * from HOME plus .config; a simulator override takes precedence over both. Tests save and restore
 * environment variables with EnvGuard and reset overrides to empty before they end. KnownFolder
 * wraps SHGetKnownFolderPath and converts the path to ASCII.
 */
#include "WinShell.h"
#include "SimSystem.h"
#include "WinCom.h"
#include "WinFormatMessage.h"
#include "WinSync.h"
#include "support/PlatformTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace mixora;

namespace
{

// The path is freed with CoTaskMemFree even on failure, and "failed" is returned so that a failure
// shows up in the comparison.
std::string KnownFolder(const KNOWNFOLDERID& id, DWORD flags = 0)
{
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, flags, nullptr, &path);
    std::string text = SUCCEEDED(hr) ? test::Ascii(path) : "failed";
    CoTaskMemFree(path);
    return text;
}

// Records whether a variable was set and what its value was. On destruction it puts the value back
// or removes the variable, so the test leaves the environment as it found it.
struct EnvGuard
{
    std::string name;
    std::string saved;
    bool had;
    explicit EnvGuard(const char* n) : name(n)
    {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had)
            saved = v;
    }
    ~EnvGuard()
    {
        if (had)
            setenv(name.c_str(), saved.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

} // namespace

TEST(WinShellTest, RoamingAppDataFollowsXdgHomeAndTheOverride)
{
    EnvGuard xdg("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    setenv("HOME", "/home/someone", 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ("/home/someone/.config", KnownFolder(FOLDERID_RoamingAppData));
    setenv("XDG_CONFIG_HOME", "/xdg/config/", 1);
    // The trailing slash on XDG_CONFIG_HOME is dropped.
    EXPECT_EQ("/xdg/config", KnownFolder(FOLDERID_RoamingAppData));
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    EXPECT_EQ("/home/someone/.config", KnownFolder(FOLDERID_RoamingAppData));

    sim::SetRoamingAppDataFolder("/override/roaming");
    EXPECT_EQ("/override/roaming", KnownFolder(FOLDERID_RoamingAppData));
    // An empty string switches the override off.
    sim::SetRoamingAppDataFolder("");

    const KNOWNFOLDERID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    PWSTR path = nullptr;
    // An ID the layer does not know gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), SHGetKnownFolderPath(other, 0, nullptr, &path));
}

TEST(WinShellTest, KnownFolderCanBeCreated)
{
    const std::string folder = testing::TempDir() + "shell-" + std::to_string(getpid()) + "/a/b";
    sim::SetRoamingAppDataFolder(folder);
    // KF_FLAG_CREATE makes the lookup create the whole missing chain, including a and b.
    EXPECT_EQ(folder, KnownFolder(FOLDERID_RoamingAppData, KF_FLAG_CREATE));
    struct stat st
    {
    };
    EXPECT_EQ(0, stat(folder.c_str(), &st));
    sim::SetRoamingAppDataFolder("");
    rmdir(folder.c_str());
    // Removes b, then a, then the per-process folder, deepest first, because rmdir removes only
    // empty directories.
    rmdir(folder.substr(0, folder.size() - 2).c_str());
    rmdir(folder.substr(0, folder.size() - 4).c_str());
}

TEST(WinShellTest, TempPathEndsWithASeparatorAndReportsTheSizeNeeded)
{
    sim::SetTempFolder("/scratch/tmp");
    WCHAR buffer[64];
    // "/scratch/tmp" gains a trailing slash, so 13 characters are copied and 13 is returned. When
    // the buffer is too small (13 units here) or absent, the call returns 14, the count needed
    // including the terminator.
    EXPECT_EQ(13u, GetTempPathW(64, buffer));
    EXPECT_EQ("/scratch/tmp/", test::Ascii(buffer));
    EXPECT_EQ(14u, GetTempPathW(13, buffer));
    EXPECT_EQ(14u, GetTempPathW(0, nullptr));
    sim::SetTempFolder("");
}

TEST(WinShellTest, FormatMessageGivesTableTextsAndNothingForUnknownCodes)
{
    WCHAR buffer[256];
    const struct
    {
        DWORD code;
        bool known;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, true},
        {ERROR_MOD_NOT_FOUND, true},
        {static_cast<DWORD>(E_ACCESSDENIED), true}, // a Windows error as HRESULT
        {static_cast<DWORD>(AUDCLNT_E_DEVICE_INVALIDATED), true},
        {static_cast<DWORD>(CO_E_NOTINITIALIZED), true},
        {0x12345678u, false},
        {static_cast<DWORD>(0x8007FFFFu), false},
    };
    for (const auto& c : cases)
    {
        SetLastError(0);
        // Known codes return text ending in CR LF. Unknown codes return 0 and set
        // ERROR_MR_MID_NOT_FOUND.
        const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c.code,
                                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 256, nullptr);
        if (c.known)
        {
            ASSERT_GT(n, 2u) << std::hex << c.code;
            EXPECT_EQ(u'\r', buffer[n - 2]);
            EXPECT_EQ(u'\n', buffer[n - 1]);
        }
        else
        {
            EXPECT_EQ(0u, n) << std::hex << c.code;
            EXPECT_EQ(ERROR_MR_MID_NOT_FOUND, GetLastError());
        }
    }
    // A 4-unit buffer is too short for the text.
    EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 1033, buffer, 4, nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());

    LPWSTR allocated = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the address of a pointer is passed in place of the
    // buffer, and the text must be freed with LocalFree. The returned count excludes the
    // terminator.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | 0xFF, nullptr,
                                   ERROR_ACCESS_DENIED, 1033, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
    ASSERT_NE(nullptr, allocated);
    EXPECT_EQ(std::u16string(allocated).size(), n);
    EXPECT_NE(u'\n', allocated[n - 1]); // the width mask drops the line break
    LocalFree(allocated);
}
