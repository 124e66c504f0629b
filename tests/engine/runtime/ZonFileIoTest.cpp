/*
 * Tests ZonFileIo, which takes Windows-style paths (drive letters, backslashes, the long-path
 * prefix and double-backslash network forms) and acts on a POSIX filesystem. Pure path tests check
 * string functions against case tables: long-path prefixing, joining, parent lookup and mapping to
 * local paths. Fixture tests create a temporary folder and set it as the drive root, so "C:\..."
 * paths land inside it. They then check file and directory probes, recursive creation, whole-file
 * reading and writing, and descriptor-level open, read, write and size. TearDown resets the root
 * to "/" so later tests start from the default mapping.
 */
#include "ZonFileIo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The long-path prefix: two backslashes, a question mark and a backslash.
const std::string kPrefix = "\\\\?\\";

// A fresh temporary folder per test; drive forms ("C:\") map into it.
class ZonFileIoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable
        // array rather than a literal.
        char folder[] = "/tmp/zonfileio-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        // From here on, drive paths such as "C:\file" resolve inside this folder.
        ZonFileIo_SetDriveRoot(m_folder);
    }
    void TearDown() override
    {
        // Resetting to "/" keeps this folder's mapping out of the path tests, which set their own
        // roots.
        ZonFileIo_SetDriveRoot("/");
        std::error_code ignored;
        // The folder gets back full owner permissions before removal, so a test that restricted it
        // cannot block cleanup; errors are ignored because cleanup must not fail the test.
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string posix(const std::string& relative) const { return m_folder + "/" + relative; }
    static bool posixIsDirectory(const std::string& path)
    {
        struct stat record;
        return ::stat(path.c_str(), &record) == 0 && S_ISDIR(record.st_mode);
    }
    // Counts only top-level entries; tests use it to show that no temporary file was left next to
    // the real ones.
    size_t entryCount() const
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_folder))
            ++count;
        return count;
    }

    std::string m_folder;
};

struct StringCase
{
    std::string input;
    std::string expected;
};

TEST(ZonFileIoPathTest, MakeLongPath)
{
    // 247 characters: "C:\" plus 244; the assertion below checks the count.
    const std::string name247 = "C:\\" + std::string(244, 'a');
    // 248 characters, one past the length that passes unchanged, so it gets the prefix.
    const std::string name248 = "C:\\" + std::string(245, 'a');
    const std::string prefixed300 = kPrefix + "C:\\" + std::string(293, 'b');
    // A long path with a second prefix in the middle; the table expects only the part from that
    // inner prefix onward.
    const std::string inner = "D:\\" + std::string(150, 'c') + kPrefix + "E:\\" + std::string(150, 'd');
    // Reading the table: strings of up to 247 characters pass unchanged, and longer ones get the
    // prefix unless they already start with it. This holds for relative strings too.
    const StringCase cases[] = {
        {"", ""},
        {"relative\\name", "relative\\name"},
        {name247, name247},
        {name248, kPrefix + name248},
        {prefixed300, prefixed300},
        {inner, kPrefix + "E:\\" + std::string(150, 'd')},
        {"x" + kPrefix + "C:\\short", "x" + kPrefix + "C:\\short"}, // short paths are never touched
        {std::string(300, 'r'), kPrefix + std::string(300, 'r')},   // relative paths stay relative
    };
    // These guard the test data itself, so a miscounted string cannot make a case pass by
    // accident.
    ASSERT_EQ(name247.size(), 247u);
    ASSERT_EQ(prefixed300.size(), 300u);
    for (const StringCase& c : cases)
        EXPECT_EQ(ZonFileIo_MakeLongPath(c.input), c.expected) << c.input;
}

struct JoinCase
{
    std::string directory;
    std::string part;
    std::string expected;
};

TEST(ZonFileIoPathTest, JoinPath)
{
    // Expected rules: forward slashes become backslashes and exactly one separator joins the
    // parts. An empty directory returns the part unchanged, and an empty part leaves a trailing
    // backslash. A result of 252 characters, as in the last case, gets the long-path prefix.
    const JoinCase cases[] = {
        {"C:\\dir", "file.txt", "C:\\dir\\file.txt"},
        {"C:\\dir\\", "\\file.txt", "C:\\dir\\file.txt"},
        {"C:\\dir\\", "file.txt", "C:\\dir\\file.txt"},
        {"C:\\dir", "/file.txt", "C:\\dir\\file.txt"},
        {"C:/dir", "sub/file", "C:\\dir\\sub\\file"},
        {"", "a/b", "a/b"},
        {"", "", ""},
        {"C:\\dir", "", "C:\\dir\\"},
        {"/tmp/x", "y", "\\tmp\\x\\y"},
        {"C:\\" + std::string(240, 'a'), "file.txt", kPrefix + "C:\\" + std::string(240, 'a') + "\\file.txt"},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(ZonFileIo_JoinPath(c.directory, c.part), c.expected) << c.directory << " + " << c.part;
}

TEST(ZonFileIoPathTest, GetParentPath)
{
    const std::string longDir = "C:\\" + std::string(250, 'p');
    // Trailing and doubled separators are skipped, and "C:\", "/" and "C:\" are their own parents.
    // A bare name has an empty parent. A parent under a drive root becomes "C:\", except that "C:"
    // gives "C:/". The 253-character directory comes back prefixed.
    const StringCase cases[] = {
        {"C:\\a\\b", "C:\\a"},
        {"C:\\a\\b\\", "C:\\a"},
        {"C:\\a", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:/a/b", "C:/a"},
        {"C:/a", "C:\\"},
        {"C:", "C:/"},
        {"/a/b", "/a"},
        {"/a//b", "/a"},
        {"/a", "/"},
        {"/", "/"},
        {"a/b", "a"},
        {"file.txt", ""},
        {"", ""},
        {"\\\\zon-no-such-server\\share", "\\\\zon-no-such-server"},
        {longDir + "\\file", kPrefix + longDir},
    };
    for (const StringCase& c : cases)
        EXPECT_EQ(ZonFileIo_GetParentPath(c.input), c.expected) << c.input;
}

struct SystemPathCase
{
    std::string root;
    std::string input;
    std::string expected;
};

TEST(ZonFileIoPathTest, ToSystemPathMapsWindowsFormsToLocalPaths)
{
    // Drive paths map under the root with forward slashes, and a lowercase drive letter works too.
    // Prefixed drive paths lose the prefix, while prefixed absolute paths ignore the root. "UNC\"
    // and double backslashes become a leading double slash. A stray high byte is replaced by a
    // three-byte sequence, and a digit is not taken as a drive letter.
    const SystemPathCase cases[] = {
        {"/", "/tmp/x", "/tmp/x"},
        {"/", "C:\\x\\y", "/x/y"},
        {"/", "C:\\", "/"},
        {"/", "rel\\name", "rel/name"},
        {"/r", "C:\\a\\b", "/r/a/b"},
        {"/r/", "d:/a", "/r/a"},
        {"/r", "C:", "/r"},
        {"/r", "C:\\", "/r/"},
        {"/r", "C:rel", "/r/rel"},
        {"/r", kPrefix + "C:\\a", "/r/a"},
        {"/r", kPrefix + "\\tmp\\a", "/tmp/a"},
        {"/r", kPrefix + "UNC\\server\\share\\f", "//server/share/f"},
        {"/r", "\\\\server\\share", "//server/share"},
        {"/r",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"/r", "1:\\x", "1:/x"},
    };
    for (const SystemPathCase& c : cases)
    {
        // The root is set per case, because a case's mapping depends on it.
        ZonFileIo_SetDriveRoot(c.root);
        EXPECT_EQ(ZonFileIo_ToSystemPath(c.input), c.expected) << c.root << " " << c.input;
    }
    // An empty root falls back to "/".
    ZonFileIo_SetDriveRoot("");
    EXPECT_EQ(ZonFileIo_GetDriveRoot(), "/");
}

TEST_F(ZonFileIoTest, FileAndDirectoryTests)
{
    ASSERT_TRUE(ZonFileIo_WriteFile(posix("file"), "x"));
    ASSERT_EQ(::mkdir(posix("dir").c_str(), 0700), 0);
    EXPECT_TRUE(ZonFileIo_IsFile(posix("file")));
    EXPECT_FALSE(ZonFileIo_IsDirectory(posix("file")));
    EXPECT_TRUE(ZonFileIo_IsDirectory(posix("dir")));
    EXPECT_FALSE(ZonFileIo_IsFile(posix("dir")));
    // The drive form resolves through the fixture's root to the same file.
    EXPECT_TRUE(ZonFileIo_IsFile("C:\\file"));
    EXPECT_TRUE(ZonFileIo_IsDirectory("C:/dir"));
    EXPECT_TRUE(ZonFileIo_IsDirectory("C:\\"));
    EXPECT_FALSE(ZonFileIo_IsFile(posix("missing")));
    EXPECT_FALSE(ZonFileIo_IsDirectory(posix("missing")));
    EXPECT_FALSE(ZonFileIo_IsDirectory(""));
    // Nine bytes with a NUL after "C:\file": the path is refused rather than cut at the NUL, which
    // would have found the file.
    EXPECT_FALSE(ZonFileIo_IsFile(std::string("C:\\file\0x", 9)));

    struct stat record;
    EXPECT_EQ(ZonFileIo_Stat(posix("file"), &record), 0);
    EXPECT_EQ(record.st_size, 1);
    // A null stat buffer fails with EINVAL instead of being written through.
    EXPECT_EQ(ZonFileIo_Stat(posix("file"), nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(ZonFileIoTest, NetworkRootIsAnExistingFolderWithServerAndShareOnly)
{
    // Here a leading double slash reaches the local root, so "//tmp/folder"
    // names an existing "server and share".
    ASSERT_EQ(::mkdir(posix("dir").c_str(), 0700), 0);
    // m_folder begins with "/", so this path begins with a double slash.
    const std::string shareSlash = "/" + m_folder;
    std::string shareBackslash = shareSlash;
    for (char& c : shareBackslash)
        c = c == '/' ? '\\' : c;
    EXPECT_TRUE(ZonFileIo_IsNetworkRoot(shareSlash));
    EXPECT_TRUE(ZonFileIo_IsNetworkRoot(shareBackslash));
    // "//tmp", an existing folder with a single component, is also accepted.
    EXPECT_TRUE(ZonFileIo_IsNetworkRoot("//tmp"));
    // A third component means the path is no longer a root.
    EXPECT_FALSE(ZonFileIo_IsNetworkRoot(shareBackslash + "\\dir"));
    // A single leading slash is not a network path.
    EXPECT_FALSE(ZonFileIo_IsNetworkRoot(m_folder));
    EXPECT_FALSE(ZonFileIo_IsNetworkRoot("\\\\zon-no-such-server\\share"));
    EXPECT_FALSE(ZonFileIo_IsNetworkRoot("//"));
    EXPECT_FALSE(ZonFileIo_IsNetworkRoot(""));
    // A network root is its own parent.
    EXPECT_EQ(ZonFileIo_GetParentPath(shareBackslash), shareBackslash);
}

TEST_F(ZonFileIoTest, CreateDirectoryRecursiveOnADrive)
{
    EXPECT_TRUE(ZonFileIo_CreateDirectory("C:\\x\\y\\z", true));
    EXPECT_TRUE(posixIsDirectory(posix("x")));
    EXPECT_TRUE(posixIsDirectory(posix("x/y")));
    EXPECT_TRUE(posixIsDirectory(posix("x/y/z")));
    // Creating a directory that already exists still succeeds.
    EXPECT_TRUE(ZonFileIo_CreateDirectory("C:\\x\\y\\z", true)); // already there
    // A non-recursive call works once the parent exists, and a trailing slash is accepted.
    EXPECT_TRUE(ZonFileIo_CreateDirectory("C:/x/y/w/", false));
    EXPECT_TRUE(posixIsDirectory(posix("x/y/w")));
}

TEST_F(ZonFileIoTest, CreateDirectoryRefusals)
{
    ASSERT_TRUE(ZonFileIo_WriteFile(posix("file"), "x"));
    EXPECT_FALSE(ZonFileIo_CreateDirectory("", true));
    // Drive roots, with or without a backslash, are refused.
    EXPECT_FALSE(ZonFileIo_CreateDirectory("C:\\", true));
    EXPECT_FALSE(ZonFileIo_CreateDirectory("C:", true));
    EXPECT_FALSE(ZonFileIo_CreateDirectory("/ab", true)); // three bytes: never tried
    // A non-recursive call with a missing parent fails and creates nothing.
    EXPECT_FALSE(ZonFileIo_CreateDirectory("C:\\m\\n", false));
    EXPECT_FALSE(posixIsDirectory(posix("m")));
    EXPECT_FALSE(ZonFileIo_CreateDirectory(posix("file/sub"), true)); // a file in the way
    EXPECT_TRUE(ZonFileIo_CreateDirectory(posix("file"), false));     // a file of that name counts as there
    // Six bytes with an embedded NUL: refused, and no directory is made from the part before the
    // NUL.
    EXPECT_FALSE(ZonFileIo_CreateDirectory(std::string("C:\\q\0r", 6), true));
    EXPECT_FALSE(posixIsDirectory(posix("q")));
}

TEST_F(ZonFileIoTest, CreateDirectoryWithLongPathPrefix)
{
    std::string path = m_folder;
    // Six 61-character steps push the joined path past 247 characters, so JoinPath adds the
    // long-path prefix.
    for (int i = 0; i < 6; ++i)
        path = ZonFileIo_JoinPath(path, std::string(60, static_cast<char>('a' + i)));
    // rfind at position 0 checks that the path begins with the prefix.
    ASSERT_EQ(path.rfind(kPrefix, 0), 0u) << path;
    EXPECT_TRUE(ZonFileIo_CreateDirectory(path, true));
    EXPECT_TRUE(ZonFileIo_IsDirectory(path));
    // ToSystemPath strips the prefix, giving a path that POSIX stat can find.
    EXPECT_TRUE(posixIsDirectory(ZonFileIo_ToSystemPath(path)));
    const std::string file = ZonFileIo_JoinPath(path, "data.bin");
    EXPECT_TRUE(ZonFileIo_WriteFile(file, "long"));
    std::string contents;
    EXPECT_TRUE(ZonFileIo_ReadFile(file, contents));
    EXPECT_EQ(contents, "long");
    // The parent of a prefixed file path is the prefixed directory itself.
    EXPECT_EQ(ZonFileIo_GetParentPath(file), path);
}

TEST_F(ZonFileIoTest, CreateDirectoryEndsWhenTheParentIsTheFolderItself)
{
    // With the working folder gone, "abc:" fails with ENOENT and its parent
    // "abc:/" is its own parent: creation must give up, not loop.
    char previous[4096];
    // The working folder is process-wide and must be restored, so it is saved first.
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::mkdir(posix("gone").c_str(), 0700), 0);
    ASSERT_EQ(::chdir(posix("gone").c_str()), 0);
    // Removing the folder while it is the working folder leaves relative names with nowhere to
    // resolve.
    ASSERT_EQ(::rmdir(posix("gone").c_str()), 0);
    const bool created = ZonFileIo_CreateDirectory("abc:", true);
    // The working folder is restored before the result is checked, so a failed check cannot leave
    // the process in a deleted folder.
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_FALSE(created);
}

TEST_F(ZonFileIoTest, WriteAndReadRoundTrip)
{
    // The cases are an empty string; six bytes with NUL, CR, LF and a high byte; and 200000 bytes.
    const std::string cases[] = {std::string(), std::string("a\0b\r\n\xFF", 6), std::string(200000, 'z')};
    for (const std::string& data : cases)
    {
        ASSERT_TRUE(ZonFileIo_WriteFile("C:\\data.bin", data));
        // Preset to "old" so that reading the empty file must overwrite it, not leave it as it
        // was.
        std::string contents = "old";
        ASSERT_TRUE(ZonFileIo_ReadFile(posix("data.bin"), contents));
        EXPECT_EQ(contents, data);
    }
    EXPECT_EQ(entryCount(), 1u); // no temporary file left behind
}

TEST_F(ZonFileIoTest, ReadFileFailuresLeaveContentsAlone)
{
    // 100 bytes: a limit of 99 fails with EFBIG and a limit of 100 succeeds at the end, so the
    // limit counts as inclusive.
    ASSERT_TRUE(ZonFileIo_WriteFile(posix("big"), std::string(100, 'b')));
    ASSERT_EQ(::mkdir(posix("dir").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(posix("fifo").c_str(), 0600), 0);
    struct Failure
    {
        std::string path;
        int64_t maxSize;
        int error;
    };
    // Expected errno per failure: a missing file gives ENOENT, a directory EACCES, an oversize
    // file EFBIG, a fifo ESPIPE, and an embedded NUL EINVAL.
    const Failure cases[] = {
        {posix("missing"), 1000, ENOENT},
        {posix("dir"), 1000, EACCES},
        {posix("big"), 99, EFBIG},
        {posix("fifo"), 1000, ESPIPE},
        {std::string("C:\\big\0x", 8), 1000, EINVAL},
    };
    for (const Failure& c : cases)
    {
        std::string contents = "kept";
        // Cleared so that each check sees the errno set by this call, not a leftover.
        errno = 0;
        EXPECT_FALSE(ZonFileIo_ReadFile(c.path, contents, c.maxSize)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
        // Every failure leaves the output string holding its old text.
        EXPECT_EQ(contents, "kept") << c.path;
    }
    std::string contents;
    EXPECT_TRUE(ZonFileIo_ReadFile(posix("big"), contents, 100));
    EXPECT_EQ(contents.size(), 100u);
}

TEST_F(ZonFileIoTest, ReadFileRefusesAnUnreadableFile)
{
    // Permission bits do not stop root, so the refusal cannot be shown.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ASSERT_TRUE(ZonFileIo_WriteFile(posix("secret"), "s"));
    // Mode 0 takes away the owner's read permission.
    ASSERT_EQ(::chmod(posix("secret").c_str(), 0), 0);
    std::string contents;
    EXPECT_FALSE(ZonFileIo_ReadFile(posix("secret"), contents));
    EXPECT_EQ(errno, EACCES);
}

TEST_F(ZonFileIoTest, WriteFileFailuresKeepTheOldFile)
{
    ASSERT_TRUE(ZonFileIo_WriteFile(posix("keep"), "old"));
    ASSERT_EQ(::mkdir(posix("dir").c_str(), 0700), 0);
    // The parent folder is missing, which gives ENOENT.
    EXPECT_FALSE(ZonFileIo_WriteFile(posix("missing/file"), "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(ZonFileIo_WriteFile(posix("dir"), "x"));
    EXPECT_EQ(errno, EISDIR);
    // "keep" is a file, so it cannot hold an entry; the failure must leave its old contents.
    EXPECT_FALSE(ZonFileIo_WriteFile(posix("keep/x"), "x"));
    std::string contents;
    ASSERT_TRUE(ZonFileIo_ReadFile(posix("keep"), contents));
    EXPECT_EQ(contents, "old");
    // Only "keep" and "dir" remain, so the failed writes left no temporary file.
    EXPECT_EQ(entryCount(), 2u);
}

TEST_F(ZonFileIoTest, OpenAndGetFileSize)
{
    ASSERT_TRUE(ZonFileIo_WriteFile(posix("ten"), "0123456789"));
    const int fd = ZonFileIo_Open("C:\\ten", O_RDONLY | ZON_O_BINARY, ZON_S_IREAD);
    ASSERT_GT(fd, 0);
    ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
    // Size is reported from the descriptor without moving the file position; the next check
    // confirms this.
    EXPECT_EQ(ZonFileIo_GetFileSize(fd), 10);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3); // position unchanged
    char buffer[16] = {};
    // Reading from position 3 returns the remaining 7 of the 10 bytes.
    EXPECT_EQ(ZonFileIo_Read(fd, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "3456789");
    // The descriptor blocks again as the caller asked.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(ZonFileIo_Close(fd), 0);

    // Descriptors 0 and -1 both give a size of 0.
    EXPECT_EQ(ZonFileIo_GetFileSize(0), 0);
    EXPECT_EQ(ZonFileIo_GetFileSize(-1), 0);

    EXPECT_EQ(ZonFileIo_Open(posix("missing"), O_RDONLY, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    // Opening the drive root, a directory, for reading fails with EACCES.
    EXPECT_EQ(ZonFileIo_Open("C:\\", O_RDONLY, 0), -1);
    EXPECT_EQ(errno, EACCES);

    const int out = ZonFileIo_Open(posix("new"), O_CREAT | O_TRUNC | O_RDWR | ZON_O_BINARY, ZON_S_IREAD | ZON_S_IWRITE);
    ASSERT_GT(out, 0);
    // Write reports success as a boolean, unlike Read, which returns a byte count.
    EXPECT_TRUE(ZonFileIo_Write(out, "abc", 3));
    EXPECT_EQ(ZonFileIo_GetFileSize(out), 3);
    EXPECT_EQ(ZonFileIo_Close(out), 0);
    std::string contents;
    EXPECT_TRUE(ZonFileIo_ReadFile(posix("new"), contents));
    EXPECT_EQ(contents, "abc");
}

TEST_F(ZonFileIoTest, OpeningAFifoDoesNotBlock)
{
    ASSERT_EQ(::mkfifo(posix("fifo").c_str(), 0600), 0);
    // Without a writer a blocking open would never return.
    const int fd = ZonFileIo_Open(posix("fifo"), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    // A fifo has no size, so the call returns -1.
    EXPECT_EQ(ZonFileIo_GetFileSize(fd), -1);
    ZonFileIo_Close(fd);
    // Without a reader, opening for writing fails at once.
    EXPECT_EQ(ZonFileIo_Open(posix("fifo"), O_WRONLY, 0), -1);
    EXPECT_EQ(errno, ENXIO);
}

} // namespace
