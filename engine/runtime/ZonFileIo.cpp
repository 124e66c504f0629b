/*
 * Translates paths in the program's Windows-style form into local POSIX paths, and wraps the POSIX
 * file calls that take them. Every call that touches the file system goes through SystemPath,
 * which refuses embedded NUL bytes and then applies ZonFileIo_ToSystemPath. In that step, drive
 * forms resolve under a process-wide drive root that is kept behind a mutex. JoinPath,
 * GetParentPath and MakeLongPath work on the program form only, and CreateDirectory combines them
 * with mkdir to build missing parents from the outside in. ReadFile and WriteFile build on Open,
 * Read and Write, and keep errno meaningful across the cleanup calls they make.
 */
#include "ZonFileIo.h"

#include "ZonString.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <unistd.h>
#include <vector>

const char* const kZonFileIoLongPathPrefix = "\\\\?\\";

namespace
{

const std::string kLongPrefix = "\\\\?\\";
// ToSystemPath tests this UNC form before kLongPrefix, because every path starting with it also
// starts with kLongPrefix.
const std::string kLongUncPrefix = "\\\\?\\UNC\\";

// Function-local statics are built on first use, so the root and its mutex exist whenever another
// file's static initializer reaches them.
std::mutex& DriveRootMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& DriveRoot()
{
    // The default root "/" makes "C:\a" map to "/a" until ZonFileIo_SetDriveRoot is called.
    static std::string root = "/";
    return root;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The separator a path uses: '\\', or '/' when it holds no '\\'.
char SeparatorOf(const std::string& path)
{
    return path.find('\\') != std::string::npos ? '\\' : '/';
}

// Drops trailing separators while more than one character is left.
std::string StripTrailing(std::string text, char separator)
{
    while (text.size() > 1 && text.back() == separator)
        text.pop_back();
    return text;
}

// The system path for a call, or false (errno EINVAL) for a path that holds
// a NUL byte and so would name another file than the text says.
bool SystemPath(const std::string& path, std::string& systemPath)
{
    if (path.find('\0') != std::string::npos)
    {
        errno = EINVAL;
        return false;
    }
    systemPath = ZonFileIo_ToSystemPath(path);
    return true;
}

// mkdir without any parent handling; true when made or already there.
bool MakeOneDirectory(const std::string& longPath)
{
    std::string systemPath;
    if (!SystemPath(longPath, systemPath))
        return false;
    return ::mkdir(systemPath.c_str(), 0777) == 0 || errno == EEXIST;
}

} // namespace

std::string ZonFileIo_MakeLongPath(const std::string& path)
{
    // Paths below the threshold come back untouched, so a short relative path stays relative.
    if (path.size() < kZonFileIoLongPathThreshold)
        return path;
    // The last occurrence of the prefix is used: a long path holding the prefix in its middle is
    // cut to start there, and one already starting with it comes back as is.
    const size_t last = path.rfind(kLongPrefix);
    if (last == 0)
        return path;
    if (last != std::string::npos)
        return path.substr(last);
    return kLongPrefix + path;
}

void ZonFileIo_SetDriveRoot(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(DriveRootMutex());
    // An empty folder resets the root to "/" instead of storing an empty root.
    DriveRoot() = folder.empty() ? "/" : folder;
}

std::string ZonFileIo_GetDriveRoot()
{
    std::lock_guard<std::mutex> lock(DriveRootMutex());
    return DriveRoot();
}

std::string ZonFileIo_ToSystemPath(const std::string& path)
{
    std::string result;
    // The UNC prefix is replaced by two backslashes, which the loop below turns into the "//" of a
    // network name.
    if (ZonString_StartsWith(path, kLongUncPrefix))
        result = "\\\\" + path.substr(kLongUncPrefix.size());
    else if (ZonString_StartsWith(path, kLongPrefix))
        result = path.substr(kLongPrefix.size());
    else
        result = path;

    // Text that is already valid UTF-8 skips the round trip through UTF-16.
    if (!ZonString_IsValidUtf8(result))
        result = ZonString_Utf16ToUtf8(ZonString_Utf8ToUtf16(result));
    for (char& c : result)
    {
        if (c == '\\')
            c = '/';
    }

    // A drive form is any ASCII letter followed by ':'; the letter itself is discarded, so every
    // drive maps to the same root.
    if (result.size() >= 2 && IsAsciiLetter(result[0]) && result[1] == ':')
    {
        std::string root = ZonFileIo_GetDriveRoot();
        const std::string rest = result.substr(2);
        // Trailing '/' characters are trimmed from the root, keeping a lone "/", so the joins
        // below produce a single separator. With root "/tmp/r/": "C:\games\a" gives rest
        // "/games/a" and then "/tmp/r/games/a"; "C:rel" gives "/tmp/r/rel"; and "C:" alone gives
        // "/tmp/r".
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        if (rest.empty())
            return root;
        // With the root "/", rest gets exactly one leading '/', so "C:\a" becomes "/a" and not
        // "//a".
        if (root == "/")
            return rest[0] == '/' ? rest : "/" + rest;
        return rest[0] == '/' ? root + rest : root + "/" + rest;
    }
    return result;
}

int ZonFileIo_Open(const std::string& path, int flags, int permission)
{
    std::string systemPath;
    if (!SystemPath(path, systemPath))
        return -1;
    // Opened non-blocking so that a FIFO without a peer cannot hang the
    // caller; regular files are not affected, and the caller's blocking
    // mode is restored below.
    const int fd = ::open(systemPath.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(permission));
    if (fd < 0)
        return -1;
    struct stat record;
    if (::fstat(fd, &record) != 0)
    {
        // close may overwrite errno, so the fstat error is saved and restored afterwards.
        const int failure = errno;
        ::close(fd);
        errno = failure;
        return -1;
    }
    if (S_ISDIR(record.st_mode))
    {
        // As on Windows, a folder is not a file that can be opened.
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    // O_NONBLOCK is cleared again only when the caller did not ask for it; if F_GETFL fails, the
    // descriptor stays non-blocking.
    if ((flags & O_NONBLOCK) == 0)
    {
        const int current = ::fcntl(fd, F_GETFL);
        if (current != -1)
            ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    }
    return fd;
}

int64_t ZonFileIo_GetFileSize(int fd)
{
    if (fd <= 0)
        return 0;
    // The current position is remembered first; a pipe or socket fails this seek, and the function
    // then returns -1.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0)
        return -1;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // The errno of the SEEK_END call is kept across the restoring seek, so a -1 result still
    // reports why the end could not be found.
    const int savedErrno = errno;
    ::lseek(fd, position, SEEK_SET);
    errno = savedErrno;
    return end;
}

int ZonFileIo_Stat(const std::string& path, struct stat* record)
{
    if (record == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    std::string systemPath;
    if (!SystemPath(path, systemPath))
        return -1;
    return ::stat(systemPath.c_str(), record) == 0 ? 0 : -1;
}

bool ZonFileIo_IsFile(const std::string& path)
{
    struct stat record;
    // Anything that exists and is not a folder counts as a file, including devices and FIFOs.
    return ZonFileIo_Stat(path, &record) == 0 && !S_ISDIR(record.st_mode);
}

bool ZonFileIo_IsDirectory(const std::string& path)
{
    struct stat record;
    return ZonFileIo_Stat(path, &record) == 0 && S_ISDIR(record.st_mode);
}

std::string ZonFileIo_JoinPath(const std::string& directory, const std::string& part)
{
    if (directory.empty())
        return part;
    const bool directoryEnds = directory.back() == '\\' || directory.back() == '/';
    const bool partStarts = !part.empty() && (part.front() == '\\' || part.front() == '/');
    std::string result;
    // Exactly one separator is left at the seam. With neither side having one, '\\' is added; with
    // both sides having one, the part's first character is dropped; otherwise the two are
    // concatenated. For example, "a/" and "/b" give "a\b" after the conversion below.
    if (!directoryEnds && !partStarts)
        result = directory + '\\' + part;
    else if (directoryEnds && partStarts)
        result = directory + part.substr(1);
    else
        result = directory + part;
    for (char& c : result)
    {
        if (c == '/')
            c = '\\';
    }
    return ZonFileIo_MakeLongPath(result);
}

bool ZonFileIo_IsNetworkRoot(const std::string& path)
{
    const char separator = SeparatorOf(path);
    // The path must begin with two separators followed by a non-separator, so "\x" and a run of
    // three separators are rejected.
    if (path.size() < 3 || path[0] != separator || path[1] != separator || path[2] == separator)
        return false;
    // Counting starts at index 2. "\\srv\share" has one separator and passes, while
    // "\\srv\share\x" and "\\srv\share\" have two and fail. The path must also exist as a folder.
    size_t separators = 0;
    for (size_t i = 2; i < path.size(); ++i)
    {
        if (path[i] == separator)
            ++separators;
    }
    return separators <= 1 && ZonFileIo_IsDirectory(path);
}

std::string ZonFileIo_GetParentPath(const std::string& path)
{
    const std::string longPath = ZonFileIo_MakeLongPath(path);
    const char separator = SeparatorOf(longPath);
    const std::string driveRootEnd = std::string(":") + separator;
    // A drive root, a path ending in ':' plus the separator, is its own parent.
    if (ZonString_EndsWith(longPath, driveRootEnd))
        return longPath;
    if (ZonFileIo_IsNetworkRoot(longPath))
        return longPath;

    const std::string stripped = StripTrailing(longPath, separator);
    // An index found in stripped is also valid in longPath, because stripped is a prefix of it.
    // For example, "C:\a\b" gives head "C:\a", and "C:\a" gives head "C:", which becomes "C:\".
    const size_t last = stripped.rfind(separator);
    if (last == std::string::npos)
        return ZonString_EndsWith(stripped, ":") ? stripped + separator : std::string();

    const std::string head = longPath.substr(0, last);
    if (ZonString_EndsWith(head, ":\\"))
        return head;
    if (ZonString_EndsWith(head, ":"))
        return head + '\\';
    const std::string strippedHead = StripTrailing(head, separator);
    // For "/a" the head is empty, so the POSIX root is returned instead.
    if (strippedHead.empty() && separator == '/')
        return "/";
    return strippedHead;
}

bool ZonFileIo_CreateDirectory(const std::string& path, bool recursive)
{
    if (path.empty())
        return false;
    const std::string longPath = ZonFileIo_MakeLongPath(path);
    // Three bytes or fewer covers drive roots such as "C:\", which are never created.
    if (longPath.size() <= 3)
        return false;

    // Folders still to make, the innermost first; each parent is pushed
    // when its child failed for lack of it. Iterative, so a path of
    // thousands of components cannot exhaust the stack.
    std::vector<std::string> pending{longPath};
    for (;;)
    {
        if (MakeOneDirectory(pending.back()))
        {
            pending.pop_back();
            // With its parent in place, each child is tried once more.
            while (!pending.empty())
            {
                if (!MakeOneDirectory(pending.back()))
                    return false;
                pending.pop_back();
            }
            return true;
        }
        // The loop climbs only for a missing component; any other errno, or ENOENT without
        // recursive, ends at once.
        if (errno != ENOENT || !recursive)
            return false;
        const std::string& current = pending.back();
        const std::string parent = ZonFileIo_GetParentPath(current);
        // A parent equal to the folder itself would never end.
        if (parent.empty() || parent == "/" || parent == current || ZonFileIo_IsDirectory(parent) ||
            ZonString_EndsWith(parent, ":\\") || ZonFileIo_IsNetworkRoot(parent))
            return false;
        const std::string longParent = ZonFileIo_MakeLongPath(parent);
        if (longParent.size() <= 3)
            return false;
        pending.push_back(longParent);
    }
}

int64_t ZonFileIo_Read(int fd, void* buffer, size_t size)
{
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size)
    {
        // Short reads continue until size bytes have been read, and EINTR is retried without
        // counting.
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A result of 0 marks end of file, and the count read so far is returned.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool ZonFileIo_Write(int fd, const void* data, size_t size)
{
    const char* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of 0 bytes would make no progress, so it is reported as EIO instead of looping.
        if (n == 0)
        {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

int ZonFileIo_Close(int fd)
{
    return ::close(fd);
}

bool ZonFileIo_ReadFile(const std::string& path, std::string& contents, int64_t maxSize)
{
    // Open turns a folder into EACCES, and O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ZonFileIo_Open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int64_t size = ZonFileIo_GetFileSize(fd);
    int failure = 0;
    std::string data;
    if (size < 0)
    {
        failure = ESPIPE;
    }
    else if (size > maxSize)
    {
        failure = EFBIG;
    }
    else
    {
        try
        {
            // Read to the end rather than trusting the size: the file may
            // grow meanwhile, and some files report a size of 0.
            data.resize(static_cast<size_t>(size));
            size_t done = 0;
            for (;;)
            {
                // When the buffer is full, either the limit has been reached or another chunk is
                // added: 65536 bytes, or less when closer than that to maxSize.
                if (done == data.size())
                {
                    // At maxSize one more byte is probed, and any byte means the file exceeds the
                    // limit. For example, with maxSize 10, a 10-byte file read in full probes 0
                    // bytes and succeeds, while an 11-byte file gives EFBIG.
                    if (static_cast<int64_t>(data.size()) >= maxSize)
                    {
                        char probe;
                        const int64_t extra = ZonFileIo_Read(fd, &probe, 1);
                        if (extra < 0)
                            failure = errno;
                        else if (extra > 0)
                            failure = EFBIG;
                        break;
                    }
                    const int64_t room = maxSize - static_cast<int64_t>(data.size());
                    data.resize(data.size() + static_cast<size_t>(std::min<int64_t>(room, 65536)));
                }
                const int64_t n = ZonFileIo_Read(fd, &data[done], data.size() - done);
                if (n < 0)
                {
                    failure = errno;
                    break;
                }
                done += static_cast<size_t>(n);
                // ZonFileIo_Read returns short only at end of file, so a partly filled buffer is
                // trimmed and reading stops.
                if (done < data.size())
                {
                    data.resize(done);
                    break;
                }
            }
        }
        catch (const std::bad_alloc&)
        {
            // resize throws when the starting size or a growth step cannot be allocated.
            failure = ENOMEM;
        }
    }
    ZonFileIo_Close(fd);
    if (failure != 0)
    {
        errno = failure;
        return false;
    }
    // contents is replaced only on success, so a failure leaves it unchanged.
    contents.swap(data);
    return true;
}

bool ZonFileIo_WriteFile(const std::string& path, std::string_view contents)
{
    std::string target;
    if (!SystemPath(path, target))
        return false;
    struct stat record;
    // A missing target is accepted; only an existing folder is refused.
    if (::stat(target.c_str(), &record) == 0 && S_ISDIR(record.st_mode))
    {
        errno = EISDIR;
        return false;
    }

    static std::atomic<unsigned> s_counter{0};
    std::string temporary;
    int fd = -1;
    // The temporary name is the target plus ".<pid>.<counter>.<clock>.tmp". O_EXCL makes a clash
    // fail with EEXIST, which retries with a new counter up to 100 times, while any other error
    // stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%d.%u.%llx.tmp", static_cast<int>(::getpid()), s_counter.fetch_add(1),
                      static_cast<unsigned long long>(now));
        temporary = target + suffix;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // fdatasync runs before the rename, so the data reaches storage before the name points at it.
    bool ok = ZonFileIo_Write(fd, contents.data(), contents.size()) && ::fdatasync(fd) == 0;
    int failure = ok ? 0 : errno;
    // A close failure is recorded only when nothing failed earlier, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    // rename replaces the target in a single step, so readers see either the old file or the new
    // one.
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0)
    {
        ok = false;
        failure = errno;
    }
    // On any failure the temporary file is removed, and the saved errno is restored after unlink.
    if (!ok)
    {
        ::unlink(temporary.c_str());
        errno = failure;
    }
    return ok;
}
