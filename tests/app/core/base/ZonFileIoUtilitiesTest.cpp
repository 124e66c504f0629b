/*
 * Exercises ZonFileIo's directory and file operations on a real temporary folder: copying and
 * removing trees, listing, and copying, renaming and deleting files, together with the last-error
 * code and text they leave. Hidden dot entries are skipped, and links are removed but never
 * followed. FileIoTree builds a fresh tree for each test and clears injected faults afterwards.
 * The name tests cover path splitting with both slash kinds, extension replacement and the temp
 * folder. The last test injects an unlink fault so it can read the resulting error text.
 */
#include "ZonFileIoUtilities.h"

#include "SimFaults.h"
#include "SimSystem.h"
#include "WinSync.h"
#include "ZonFileIo.h"
#include "ZonResultLastError.h"
#include "support/PeerProcess.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using mixora::test::TempFolder;

namespace
{

// Binary mode keeps the contents byte for byte.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat describes a link itself, so a dangling link or a link left behind still counts as
// existing.
bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

void MakeFolder(const std::string& path)
{
    // A fatal assertion in a void helper returns only from the helper, so the caller carries on
    // after a failure.
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0755)) << path;
}

// A folder "tree" with a.txt, sub/b.txt and a hidden .keep.
class FileIoTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.Path().empty());
        MakeFolder(tree);
        WriteText(tree + "/a.txt", "alpha");
        MakeFolder(tree + "/sub");
        WriteText(tree + "/sub/b.txt", "beta");
        WriteText(tree + "/.keep", "hidden");
    }
    void TearDown() override { mixora::sim::ClearAllFaults(); }

    TempFolder temp;
    // Members are set up in declaration order, so temp already exists when this path is built from
    // it.
    std::string tree = temp / "tree";
};

} // namespace

TEST_F(FileIoTree, CopyDirectoryCopiesTheVisibleContentOnly)
{
    // The destination must not exist yet; .keep is left out because hidden entries are not copied.
    ASSERT_TRUE(ZonFileIo_CopyDirectory(tree, temp / "copy"));
    EXPECT_EQ("alpha", ReadText(temp / "copy/a.txt"));
    EXPECT_EQ("beta", ReadText(temp / "copy/sub/b.txt"));
    EXPECT_FALSE(Exists(temp / "copy/.keep"));
}

TEST_F(FileIoTree, CopyDirectoryIntoAnExistingFolderCopiesNothing)
{
    MakeFolder(temp / "existing");
    // An existing destination fails with nothing copied, and a missing source also fails without
    // creating its destination.
    EXPECT_FALSE(ZonFileIo_CopyDirectory(tree, temp / "existing"));
    EXPECT_FALSE(Exists(temp / "existing/a.txt"));
    EXPECT_FALSE(ZonFileIo_CopyDirectory(temp / "missing", temp / "other"));
    EXPECT_FALSE(Exists(temp / "other"));
}

TEST_F(FileIoTree, RecursiveRemovalLeavesHiddenFilesAndFails)
{
    // Everything visible is removed, but the folder that still holds .keep cannot go, so the call
    // returns false; once .keep is deleted the same call succeeds.
    EXPECT_FALSE(ZonFileIo_RemoveDirectory(tree, true));
    EXPECT_FALSE(Exists(tree + "/a.txt"));
    EXPECT_FALSE(Exists(tree + "/sub"));
    EXPECT_TRUE(Exists(tree + "/.keep"));

    ::unlink((tree + "/.keep").c_str());
    EXPECT_TRUE(ZonFileIo_RemoveDirectory(tree, true));
    EXPECT_FALSE(Exists(tree));
}

TEST_F(FileIoTree, RecursiveRemovalRemovesLinksAndNeverTheirTargets)
{
    const std::string outside = temp / "outside";
    MakeFolder(outside);
    WriteText(outside + "/precious.txt", "keep me");
    // The three links point to a folder outside the tree, a file outside it and a path that does
    // not exist; each has to be removed as a link.
    ASSERT_EQ(0, ::symlink(outside.c_str(), (tree + "/sub/folder-link").c_str()));
    ASSERT_EQ(0, ::symlink((outside + "/precious.txt").c_str(), (tree + "/file-link").c_str()));
    ASSERT_EQ(0, ::symlink((temp / "gone").c_str(), (tree + "/dangling-link").c_str()));
    ::unlink((tree + "/.keep").c_str());

    // A link to a folder is not a folder to remove.
    ASSERT_EQ(0, ::symlink(tree.c_str(), (temp / "tree-link").c_str()));
    // When the root itself is a link to a folder, removal fails and the target's content stays.
    EXPECT_FALSE(ZonFileIo_RemoveDirectory(temp / "tree-link", true));
    EXPECT_TRUE(Exists(tree + "/a.txt"));

    EXPECT_TRUE(ZonFileIo_RemoveDirectory(tree, true));
    EXPECT_FALSE(Exists(tree));
    // The outside file survives, which shows the folder link was unlinked and not descended into.
    EXPECT_EQ("keep me", ReadText(outside + "/precious.txt"));
}

TEST_F(FileIoTree, NonRecursiveRemovalTakesOnlyAnEmptyFolder)
{
    // Non-recursive removal fails on a folder with content, succeeds on an empty one, and fails
    // for a file or an empty path.
    EXPECT_FALSE(ZonFileIo_RemoveDirectory(tree + "/sub", false));
    EXPECT_TRUE(Exists(tree + "/sub/b.txt"));
    MakeFolder(tree + "/empty");
    EXPECT_TRUE(ZonFileIo_RemoveDirectory(tree + "/empty", false));
    EXPECT_FALSE(Exists(tree + "/empty"));
    EXPECT_FALSE(ZonFileIo_RemoveDirectory(tree + "/a.txt", false));
    EXPECT_FALSE(ZonFileIo_RemoveDirectory("", true));
}

TEST_F(FileIoTree, DeleteFileOfAMissingPathOrAFolderIsTrueAndChangesNothing)
{
    // A missing path gives success with nothing to do; a folder path also gives success but is
    // left with its content.
    EXPECT_TRUE(ZonFileIo_DeleteFile(tree + "/missing.txt"));
    EXPECT_TRUE(ZonFileIo_DeleteFile(tree + "/sub"));
    EXPECT_TRUE(Exists(tree + "/sub/b.txt"));
    EXPECT_TRUE(ZonFileIo_DeleteFile(tree + "/a.txt"));
    EXPECT_FALSE(Exists(tree + "/a.txt"));
}

TEST_F(FileIoTree, ListingShowsDotEntriesWithFoldersAndSkipsHiddenOnes)
{
    std::vector<std::string> names;
    // With folders included, "." and ".." appear along with sub, but the hidden .keep never does;
    // without folders only plain files are listed.
    ASSERT_TRUE(ZonFileIo_ListDirectory(tree, names, true));
    EXPECT_EQ((std::vector<std::string>{".", "..", "a.txt", "sub"}), names);

    names.clear();
    ASSERT_TRUE(ZonFileIo_ListDirectory(tree, names, false));
    EXPECT_EQ((std::vector<std::string>{"a.txt"}), names);

    // A missing folder fails and leaves names untouched, so it still holds the one entry from the
    // call before.
    EXPECT_FALSE(ZonFileIo_ListDirectory(tree + "/missing", names, true));
    EXPECT_EQ(1u, names.size());
}

TEST_F(FileIoTree, RecursiveListingPutsAFolderAfterItsContent)
{
    std::vector<std::string> paths;
    // Paths are relative and use backslash separators, and each folder comes after its content:
    // "sub\\b.txt" before "sub".
    ASSERT_TRUE(ZonFileIo_ListDirectoryRecursive(tree, paths, true, ""));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "sub\\b.txt", "sub"}), paths);

    paths.clear();
    ASSERT_TRUE(ZonFileIo_ListDirectoryRecursive(tree, paths, false, ""));
    EXPECT_EQ((std::vector<std::string>{"a.txt", "sub\\b.txt"}), paths);
}

TEST_F(FileIoTree, CopyFileReplacesTheDestination)
{
    // The longer old text must be gone entirely, so the copy replaces the whole file and does not
    // write over its start.
    WriteText(temp / "target.txt", "old content that is longer");
    EXPECT_TRUE(ZonFileIo_CopyFile(tree + "/a.txt", temp / "target.txt"));
    EXPECT_EQ("alpha", ReadText(temp / "target.txt"));
    EXPECT_FALSE(ZonFileIo_CopyFile(tree + "/missing.txt", temp / "other.txt"));
    // A missing source fails and leaves 2 as the last error.
    EXPECT_EQ(static_cast<DWORD>(2), GetLastError());
}

TEST_F(FileIoTree, RenameRefusesAnExistingDestinationAndCanCreateTheFolder)
{
    WriteText(temp / "b.txt", "other");
    // An existing destination is refused, and neither file changes.
    EXPECT_FALSE(ZonFileIo_RenameFile(tree + "/a.txt", temp / "b.txt", false));
    EXPECT_EQ("alpha", ReadText(tree + "/a.txt"));
    EXPECT_EQ("other", ReadText(temp / "b.txt"));

    // Missing destination folders are created only when the last argument is true.
    EXPECT_FALSE(ZonFileIo_RenameFile(tree + "/a.txt", temp / "new/deeper/a.txt", false));
    EXPECT_TRUE(ZonFileIo_RenameFile(tree + "/a.txt", temp / "new/deeper/a.txt", true));
    EXPECT_EQ("alpha", ReadText(temp / "new/deeper/a.txt"));

    // A missing source, an empty source or an empty destination fails.
    EXPECT_FALSE(ZonFileIo_RenameFile(tree + "/missing.txt", temp / "c.txt", true));
    EXPECT_FALSE(ZonFileIo_RenameFile("", temp / "c.txt", true));
    EXPECT_FALSE(ZonFileIo_RenameFile(tree + "/sub/b.txt", "", true));
}

TEST_F(FileIoTree, ALockedFileCannotBeRenamedOrDeleted)
{
    // Another open file description holds the lock, as a running program
    // holds its log file.
    const int holder = ::open((tree + "/a.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // A shared flock held through another open description makes rename and delete fail with error
    // 32 and the text shown; once the holder is closed, the rename succeeds.
    ASSERT_EQ(0, ::flock(holder, LOCK_SH));
    EXPECT_FALSE(ZonFileIo_RenameFile(tree + "/a.txt", tree + "/moved.txt", false));
    EXPECT_EQ("32: The file is being used by another process.", ZonResult_GetLastErrorText());
    EXPECT_FALSE(ZonFileIo_DeleteFile(tree + "/a.txt"));
    EXPECT_TRUE(Exists(tree + "/a.txt"));
    ::close(holder);
    EXPECT_TRUE(ZonFileIo_RenameFile(tree + "/a.txt", tree + "/moved.txt", false));
}

TEST(ZonFileIoNames, GetFileName)
{
    // Trailing separators are dropped before the last component is taken, so "C:\\dir\\\\\\" gives
    // "dir". A bare root such as "C:\\", "\\" or "/" comes back whole, and a path to a server that
    // does not exist gives its last component.
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\dir\\file.txt", "file.txt"},
        {"C:\\dir\\", "dir"},
        {"C:\\", "C:\\"},
        {"file.txt", "file.txt"},
        {"a/b/c", "c"},
        {"\\", "\\"},
        {"/", "/"},
        {"C:\\dir\\\\\\", "dir"},
        {"\\\\no-such-server-here\\share", "share"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, ZonFileIo_GetFileName(c.path)) << c.path;
}

TEST(ZonFileIoNames, AnExistingShareRootKeepsItsName)
{
    // "\\tmp\<folder>" names an existing folder with two components, as a
    // network share root does.
    std::string folder = "/tmp/mixora-share-XXXXXX";
    // mkdtemp writes over the X's in place, so the string has to be writable; substr(5) drops
    // "/tmp/" and leaves the folder's name.
    ASSERT_NE(nullptr, ::mkdtemp(folder.data()));
    const std::string share = "\\\\tmp\\" + folder.substr(5);
    // While the folder exists the whole share path is its name; after rmdir only the last
    // component is.
    EXPECT_EQ(share, ZonFileIo_GetFileName(share));
    ::rmdir(folder.c_str());
    EXPECT_EQ(folder.substr(5), ZonFileIo_GetFileName(share));
}

TEST(ZonFileIoNames, ReplaceExtension)
{
    // Only the part after the last dot of the last component is replaced: "archive.tar.gz" keeps
    // ".tar", the dot in "a.d" is not an extension, and an empty extension removes the old one. A
    // trailing dot is not treated as an extension, so "name." becomes "name..txt".
    const struct
    {
        const char* path;
        const char* extension;
        const char* result;
    } cases[] = {
        {"C:\\a\\b.exe", "", "C:\\a\\b"},
        {"C:\\a\\b.txt", ".log", "C:\\a\\b.log"},
        {"C:\\a.d\\b", ".log", "C:\\a.d\\b.log"},
        {"name.", ".txt", "name..txt"},
        {"archive.tar.gz", ".zip", "archive.tar.zip"},
        {"Mixora", "", "Mixora"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, ZonFileIo_ReplaceExtension(c.path, c.extension)) << c.path;
}

TEST(ZonFileIoNames, TempDirectoryHasNoTrailingSeparator)
{
    TempFolder temp;
    // The trailing separator given here is stripped from the result; an empty setting falls back
    // to the standard folder, which also has no trailing slash.
    mixora::sim::SetTempFolder(temp.Path() + "/");
    EXPECT_EQ(temp.Path(), ZonFileIo_GetTempDirectory());
    mixora::sim::SetTempFolder("");
    const std::string standard = ZonFileIo_GetTempDirectory();
    EXPECT_FALSE(standard.empty());
    EXPECT_NE('/', standard.back());
}

TEST(ZonResultLastError, TextOfTheLastError)
{
    TempFolder temp;
    WriteText(temp / "file.txt", "x");
    // Injects error 5 into _wunlink, so the delete fails and its error text can be read.
    mixora::sim::SetFault("_wunlink", 5, 1);
    EXPECT_FALSE(ZonFileIo_DeleteFile(temp / "file.txt"));
    EXPECT_EQ("5: Access was denied.", ZonResult_GetLastErrorText());
    mixora::sim::ClearAllFaults();

    // Error 0 gives an empty text, while a code with no known text, here 0xDEAD, gives its decimal
    // value 57005 followed by a colon and a space.
    SetLastError(0);
    EXPECT_EQ("", ZonResult_GetLastErrorText());
    SetLastError(0xDEAD);
    EXPECT_EQ("57005: ", ZonResult_GetLastErrorText());
}
