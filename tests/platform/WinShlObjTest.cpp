/*
 * Tests SHGetFolderPathW, which answers CSIDL_APPDATA from the roaming known folder. Trailing
 * slashes are dropped, CSIDL_FLAG_CREATE creates the folder, and on failure the output buffer is
 * left holding an empty string. Each test clears the override and any fault it set.
 */
#include "WinShlObj.h"
#include "SimFaults.h"
#include "SimSystem.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace mixora;

TEST(WinShlObjTest, AppDataIsTheRoamingKnownFolder)
{
    sim::SetRoamingAppDataFolder("/override/roaming/");
    WCHAR buffer[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer));
    EXPECT_EQ("/override/roaming", test::Ascii(buffer));
    sim::SetRoamingAppDataFolder("");
}

TEST(WinShlObjTest, CreatesTheFolderOnRequest)
{
    const std::string folder = testing::TempDir() + "shlobj-" + std::to_string(getpid());
    sim::SetRoamingAppDataFolder(folder);
    WCHAR buffer[MAX_PATH];
    EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer));
    struct stat st
    {
    };
    EXPECT_EQ(0, stat(folder.c_str(), &st));
    sim::SetRoamingAppDataFolder("");
    rmdir(folder.c_str());
}

TEST(WinShlObjTest, FailuresLeaveAnEmptyText)
{
    WCHAR buffer[MAX_PATH] = {u'x', 0};
    // An unsupported folder value and a null output buffer are both rejected with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, SHGetFolderPathW(nullptr, 0x0005, nullptr, SHGFP_TYPE_CURRENT, buffer));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(E_INVALIDARG, SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, nullptr));

    // A path of MAX_PATH + 1 characters cannot fit with its terminator in MAX_PATH units.
    sim::SetRoamingAppDataFolder("/" + std::string(MAX_PATH, 'a'));
    buffer[0] = u'x';
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER),
              SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer));
    EXPECT_EQ(0, buffer[0]);
    sim::SetRoamingAppDataFolder("");

    // A fault in the known-folder lookup is passed through unchanged as the result.
    sim::SetFault("SHGetKnownFolderPath", static_cast<uint32_t>(E_FAIL), 1);
    EXPECT_EQ(E_FAIL, SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer));
    sim::ClearAllFaults();
}
