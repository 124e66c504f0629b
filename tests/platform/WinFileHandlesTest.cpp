/*
 * Tests the Windows file-handle functions on the host file system: create, write, read, size,
 * close and delete; the refusal of symbolic links and folders; and temporary file names. Each test
 * works in its own folder made with mkdtemp, which TearDown removes after clearing every fault
 * switch.
 */
#include "WinFileHandles.h"

#include "SimFaults.h"
#include "WinSync.h"
#include "support/PlatformTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using mixora::test::U16;

namespace
{

class WinFileHandlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mixora-filehandles-XXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        folder = pattern;
    }
    void TearDown() override
    {
        mixora::sim::ClearAllFaults();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::u16string W(const std::string& name) const { return U16(folder + "/" + name); }
    // Permission bits of path itself, not of a link target, since lstat is used; 0xFFFF, outside
    // any 0777 mask, marks a path that cannot be stat'ed.
    static unsigned Mode(const std::string& path)
    {
        struct stat info;
        return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777u) : 0xFFFFu;
    }

    std::string folder;
};

TEST_F(WinFileHandlesTest, WriteReadSizeAndDelete)
{
    HANDLE out = CreateFileW(W("a.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, out);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(out, "hello", 5, &put, nullptr));
    EXPECT_EQ(5u, put);
    ASSERT_TRUE(CloseHandle(out));
    // New files are readable and writable by the owner only.
    EXPECT_EQ(0600u, Mode(folder + "/a.bin"));

    // CREATE_NEW never replaces.
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(W("a.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());

    HANDLE in = CreateFileW(W("a.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, in);
    // 7 is a sentinel: the call must overwrite the high word with 0 for a five-byte file.
    DWORD high = 7;
    EXPECT_EQ(5u, GetFileSize(in, &high));
    EXPECT_EQ(0u, high);
    char buffer[8] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(in, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string("hello"), std::string(buffer, got));
    ASSERT_TRUE(ReadFile(in, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(0u, got); // the end of the file
    ASSERT_TRUE(CloseHandle(in));
    // A closed handle stays invalid: a second close and any later read fail.
    EXPECT_FALSE(CloseHandle(in));
    EXPECT_FALSE(ReadFile(in, buffer, 1, &got, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());

    EXPECT_TRUE(DeleteFileW(W("a.bin").c_str()));
    EXPECT_FALSE(DeleteFileW(W("a.bin").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(W("a.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(WinFileHandlesTest, SymbolicLinksAndFoldersAreRefused)
{
    const std::string target = folder + "/target";
    // The link points at a target that does not exist; CREATE_ALWAYS must refuse the link rather
    // than follow it and create the target.
    ASSERT_EQ(0, ::symlink(target.c_str(), (folder + "/link").c_str()));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(W("link").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(U16(folder).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(DeleteFileW(U16(folder).c_str()));
}

TEST_F(WinFileHandlesTest, TemporaryNamesAreCreatedExclusively)
{
    WCHAR first[260] = {};
    WCHAR second[260] = {};
    // The first prefix is longer than three characters and the second folder ends in '/': only the
    // first three prefix characters are used, and both folder forms work.
    const UINT a = GetTempFileNameW(U16(folder).c_str(), u"DEMOX", 0, first);
    const UINT b = GetTempFileNameW(U16(folder + "/").c_str(), u"DEMO", 0, second);
    ASSERT_NE(0u, a);
    ASSERT_NE(0u, b);
    EXPECT_NE(std::u16string(first), std::u16string(second));
    const std::string name = std::filesystem::path(std::u16string(first)).filename().string();
    EXPECT_EQ("DEM", name.substr(0, 3));
    EXPECT_EQ(".tmp", name.substr(name.size() - 4));
    // With unique 0 an empty owner-only file is created, reserving the name.
    EXPECT_EQ(0600u, Mode(std::filesystem::path(std::u16string(first)).string()));
    EXPECT_EQ(0u, std::filesystem::file_size(std::filesystem::path(std::u16string(first))));

    // A given number only forms the name.
    WCHAR formed[260] = {};
    // Given 0x2A the name is the prefix plus the number in hex, DEM2A.tmp, and the number itself
    // is returned.
    EXPECT_EQ(0x2Au, GetTempFileNameW(U16(folder).c_str(), u"DEMO", 0x2A, formed));
    EXPECT_EQ(U16(folder + "/DEM2A.tmp"), std::u16string(formed));
    EXPECT_FALSE(std::filesystem::exists(folder + "/DEM2A.tmp"));

    // A folder that does not exist gives 0.
    EXPECT_EQ(0u, GetTempFileNameW(U16(folder + "/missing").c_str(), u"DEMO", 0, formed));
    mixora::sim::SetFault("GetTempFileNameW", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(0u, GetTempFileNameW(U16(folder).c_str(), u"DEMO", 0, formed));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

} // namespace
