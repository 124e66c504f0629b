/*
 * Checks that the file-handle functions turn Windows path forms into the host path for opening,
 * reading and deleting.
 */
#include "WinFileHandles.h"
#include "WinSync.h"

#include "support/PlatformTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using mixora::test::U16;

namespace
{

// The engine joins paths in the Windows form ('\\' separators, "\\?\" for
// long paths): such a path opens and deletes the same file as its '/' form.
TEST(WinFileHandlesWindowsPath, BackslashAndLongPathFormsNameTheSameFile)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "mixora-winpath-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    const std::string folder = pattern;
    std::ofstream(folder + "/image.dfu") << "firmware";

    std::string windowsForm = folder + "/image.dfu";
    // Every separator is flipped, the leading root included, so the whole path is in the backslash
    // form.
    for (char& c : windowsForm)
        c = c == '/' ? '\\' : c;
    for (const std::string& path : {windowsForm, "\\\\?\\" + windowsForm})
    {
        HANDLE in =
            CreateFileW(U16(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, in) << path;
        char bytes[16] = {};
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(in, bytes, sizeof bytes, &got, nullptr));
        EXPECT_EQ("firmware", std::string(bytes, got));
        CloseHandle(in);
    }
    // Deleting through the backslash form removes the file named with '/'.
    EXPECT_TRUE(DeleteFileW(U16(windowsForm).c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder + "/image.dfu"));
    std::filesystem::remove_all(folder);
}

} // namespace
