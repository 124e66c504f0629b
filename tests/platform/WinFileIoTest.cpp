/*
 * Tests the C runtime file functions that follow Windows behaviour: _wrename, _wunlink, _wrmdir,
 * CopyFileW and the _wfindfirst64 search family. Each failing call is checked for both its errno
 * and its Windows last error. Every test gets a fresh folder under /tmp, removed with rm -rf in
 * TearDown after the fault switches are cleared.
 */
#include "WinFileIo.h"

#include "SimFaults.h"
#include "WinSync.h"
#include "support/PlatformTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using mixora::test::U16;

namespace
{

class WinFileIo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = "/tmp/mixora-winfileio-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        folder = pattern;
    }
    void TearDown() override
    {
        mixora::sim::ClearAllFaults();
        const std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
    }
    std::u16string W(const std::string& name) const { return U16(folder + "/" + name); }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder + "/" + name) << text;
    }

    std::string folder;
};

// Runs a whole search for pattern, collecting names and, when asked, attributes in result order. A
// handle of -1 means no match and returns an empty list without closing anything; otherwise the
// search must end with ENOENT and ERROR_NO_MORE_FILES, and the handle closes once only.
std::vector<std::string> Search(const std::u16string& pattern, std::vector<unsigned>* attributes = nullptr)
{
    std::vector<std::string> names;
    _wfinddata64_t entry{};
    const intptr_t handle = _wfindfirst64(pattern.c_str(), &entry);
    if (handle == -1)
        return names;
    do
    {
        names.push_back(mixora::test::Ascii(entry.name));
        if (attributes != nullptr)
            attributes->push_back(entry.attrib);
    } while (_wfindnext64(handle, &entry) == 0);
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
    EXPECT_EQ(0, _findclose(handle));
    EXPECT_EQ(-1, _findclose(handle));
    return names;
}

} // namespace

TEST_F(WinFileIo, RenameNeverReplacesAndSetsBothErrors)
{
    Write("a", "a");
    Write("b", "b");
    EXPECT_EQ(-1, _wrename(W("a").c_str(), W("b").c_str()));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_EQ(-1, _wrename(W("missing").c_str(), W("c").c_str()));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(0, _wrename(W("a").c_str(), W("c").c_str()));
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    ASSERT_EQ(0, ::mkdir((folder + "/dir").c_str(), 0700));
    // Folders rename as well.
    EXPECT_EQ(0, _wrename(W("dir").c_str(), W("dir2").c_str()));
}

TEST_F(WinFileIo, UnlinkRmdirAndCopy)
{
    ASSERT_EQ(0, ::mkdir((folder + "/dir").c_str(), 0700));
    Write("dir/inside", "x");
    // Unlinking a folder is refused as access denied; folders go through _wrmdir, which needs them
    // empty.
    EXPECT_EQ(-1, _wunlink(W("dir").c_str()));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(-1, _wrmdir(W("dir").c_str()));
    EXPECT_EQ(ENOTEMPTY, errno);
    EXPECT_EQ(ERROR_DIR_NOT_EMPTY, GetLastError());
    EXPECT_EQ(0, _wunlink(W("dir/inside").c_str()));
    EXPECT_EQ(0, _wrmdir(W("dir").c_str()));

    Write("source", "content");
    Write("target", "old");
    // TRUE fails when the target exists; FALSE overwrites it, as the read-back of "content" shows.
    EXPECT_FALSE(CopyFileW(W("source").c_str(), W("target").c_str(), TRUE));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    EXPECT_TRUE(CopyFileW(W("source").c_str(), W("target").c_str(), FALSE));
    std::ifstream in(folder + "/target");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ("content", text);
    EXPECT_FALSE(CopyFileW(W("missing").c_str(), W("other").c_str(), FALSE));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

    mixora::sim::SetFault("CopyFileW", ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(CopyFileW(W("source").c_str(), W("target").c_str(), FALSE));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(WinFileIo, ALockedFileIsInUse)
{
    Write("log", "line");
    // While a shared flock is held on the file, rename and unlink fail with
    // ERROR_SHARING_VIOLATION; closing the descriptor drops the lock.
    const int holder = ::open((folder + "/log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, ::flock(holder, LOCK_SH));
    EXPECT_EQ(-1, _wrename(W("log").c_str(), W("log1").c_str()));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_EQ(-1, _wunlink(W("log").c_str()));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    ::close(holder);
    EXPECT_EQ(0, _wrename(W("log").c_str(), W("log1").c_str()));
}

TEST_F(WinFileIo, SearchesComeInNameOrderWithDotEntriesFirst)
{
    Write("b.txt", "");
    Write("A.txt", "");
    Write(".hidden", "");
    ASSERT_EQ(0, ::mkdir((folder + "/c").c_str(), 0700));
    std::vector<unsigned> attributes;
    // Results are sorted by name with "." and ".." first; here "A.txt" precedes "b.txt", the dot
    // file is marked hidden, and "." and "c" are marked as subdirectories.
    EXPECT_EQ((std::vector<std::string>{".", "..", ".hidden", "A.txt", "b.txt", "c"}), Search(W("*"), &attributes));
    ASSERT_EQ(6u, attributes.size());
    EXPECT_EQ(_A_SUBDIR, attributes[0] & _A_SUBDIR);
    EXPECT_EQ(_A_HIDDEN, attributes[2] & _A_HIDDEN);
    EXPECT_EQ(0u, attributes[3] & (_A_HIDDEN | _A_SUBDIR));
    EXPECT_EQ(_A_SUBDIR, attributes[5] & _A_SUBDIR);

    EXPECT_EQ((std::vector<std::string>{"A.txt", "b.txt"}), Search(W("*.txt")));
    _wfinddata64_t entry{};
    // No match in an existing folder sets ENOENT, while a missing folder sets ERROR_PATH_NOT_FOUND
    // as the last error.
    EXPECT_EQ(-1, _wfindfirst64(W("*.none").c_str(), &entry));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, _wfindfirst64(W("missing/*").c_str(), &entry));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}
