/*
 * Maps file copy and the C runtime's unlink, rename, rmdir and wildcard directory search onto
 * POSIX calls. Each runtime-style call sets both errno and the thread's last error through FailCrt
 * and answers the fault switch under its own name. The _wfindfirst64, _wfindnext64 and _findclose
 * calls share one global table of searches under its mutex. The first call snapshots every
 * matching entry and returns a handle, the next call hands entries out one by one, and the close
 * call drops the search. A handle stays in the table until _findclose.
 */
#include "WinFileIo.h"

#include "PlatformFaults.h"
#include "PlatformText.h"
#include "WinSync.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace mixora::platform;

namespace
{

// errno 0 maps to success, and any unlisted code to ERROR_ACCESS_DENIED.
DWORD WindowsErrorOf(int error)
{
    switch (error)
    {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
    case EINVAL:
        return ERROR_INVALID_NAME;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// Fails a C runtime call with errno and the matching last error.
int FailCrt(int error, DWORD windowsError)
{
    // The last error is set before errno, so the error seen by the caller is the one passed in.
    SetLastError(windowsError);
    errno = error;
    return -1;
}

// The last error is derived from the errno code through WindowsErrorOf.
int FailCrt(int error)
{
    return FailCrt(error, WindowsErrorOf(error));
}

// Fails for null, for text that converts to nothing, and for text with an embedded NUL that POSIX
// calls would silently cut short.
bool TextPath(const WCHAR* text, std::string& path)
{
    if (text == nullptr)
        return false;
    path = ToUtf8(text);
    return !path.empty() && path.find('\0') == std::string::npos;
}

// True when another open file description holds a lock on the regular file
// (a running program's log file, for instance).
bool IsLockedByOthers(const std::string& path)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link or a non-regular file is never reported as
    // locked.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Only flock-style locks make the non-blocking request fail with EWOULDBLOCK. Any other
    // failure counts as unlocked.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // releases the probe's own lock
    return locked;
}

bool CopyContent(int in, int out)
{
    // The 64 KiB buffer is on the stack. On failure, errno is left as the failing read or write
    // set it, for CopyFileW to report.
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        ssize_t done = 0;
        while (done < n)
        {
            // Partial writes are continued from where they stopped, and interrupted ones are
            // retried.
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

struct Search
{
    // A snapshot taken at _wfindfirst64. Later changes to the folder are not seen, and next
    // indexes the entry to hand out.
    std::vector<_wfinddata64_t> entries;
    size_t next = 0;
};

struct SearchTable
{
    std::mutex mutex;
    // Handles count up from a positive start under the table mutex, so a valid one never equals
    // the -1 failure value.
    intptr_t nextHandle = 0x5EA0;
    std::map<intptr_t, std::unique_ptr<Search>> searches;
};

SearchTable& Searches()
{
    // Created with new and never destroyed, so searches still work while other static objects are
    // torn down.
    static SearchTable* table = new SearchTable;
    return *table;
}

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool MakeEntry(const std::string& folder, const std::string& name, _wfinddata64_t& entry)
{
    entry = _wfinddata64_t{};
    const std::string full = folder + "/" + name;
    struct stat st
    {
    };
    // stat follows links. lstat is the fallback, so a dangling link still yields an entry.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0)
        return false;
    unsigned attrib = 0;
    if (S_ISDIR(st.st_mode))
        attrib |= _A_SUBDIR;
    else
        attrib |= _A_ARCH;
    // A dot-file other than "." and ".." is marked hidden. Read-only means the caller cannot write
    // it.
    if (name != "." && name != ".." && name[0] == '.')
        attrib |= _A_HIDDEN;
    if (::access(full.c_str(), W_OK) != 0)
        attrib |= _A_RDONLY;
    entry.attrib = attrib;
    // time_create comes from st_ctime, the status-change time.
    entry.time_create = static_cast<int64_t>(st.st_ctime);
    entry.time_access = static_cast<int64_t>(st.st_atime);
    entry.time_write = static_cast<int64_t>(st.st_mtime);
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    const std::u16string wide = ToUtf16(name);
    // The name must leave room for its terminator in the fixed array, or the entry is dropped.
    if (wide.size() >= sizeof entry.name / sizeof entry.name[0])
        return false;
    wide.copy(entry.name, wide.size());
    entry.name[wide.size()] = 0;
    return true;
}

void CopyEntry(const _wfinddata64_t& from, _wfinddata64_t* to)
{
    if (to != nullptr)
        *to = from;
}

} // namespace

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists)
{
    if (auto fault = MIXORA_FAULT("CopyFileW"))
    {
        SetLastError(*fault);
        return FALSE;
    }
    std::string source;
    std::string target;
    if (!TextPath(lpExistingFileName, source) || !TextPath(lpNewFileName, target))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // O_NONBLOCK keeps opening a FIFO from hanging. The non-regular-file check below then refuses
    // it.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
    {
        SetLastError(WindowsErrorOf(errno));
        return FALSE;
    }
    struct stat st
    {
    };
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // With bFailIfExists, O_EXCL refuses any existing target, a link included. Without it, the
    // target is truncated. The source's permission bits apply only to a newly created file.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (bFailIfExists ? O_EXCL : O_TRUNC);
    const int out = ::open(target.c_str(), flags, st.st_mode & 07777);
    if (out < 0)
    {
        const int error = errno;
        ::close(in);
        SetLastError(error == EEXIST ? ERROR_FILE_EXISTS : WindowsErrorOf(error));
        return FALSE;
    }
    const bool copied = CopyContent(in, out);
    // errno is saved before the close calls can overwrite the copy's error.
    const int error = errno;
    ::close(in);
    // A failed close of the target still fails the copy, reported as ERROR_ACCESS_DENIED.
    if (::close(out) != 0 || !copied)
    {
        SetLastError(copied ? ERROR_ACCESS_DENIED : WindowsErrorOf(error));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int _wunlink(const WCHAR* filename)
{
    if (auto fault = MIXORA_FAULT("_wunlink"))
        return FailCrt(EACCES, *fault);
    std::string path;
    if (!TextPath(filename, path))
        return FailCrt(ENOENT);
    struct stat st
    {
    };
    // lstat means a symbolic link is removed itself, even when it points to a directory.
    if (::lstat(path.c_str(), &st) != 0)
        return FailCrt(errno);
    if (S_ISDIR(st.st_mode))
        return FailCrt(EACCES);
    // A flock held by another open description blocks deletion with ERROR_SHARING_VIOLATION, while
    // errno is EACCES.
    if (IsLockedByOthers(path))
        return FailCrt(EACCES, ERROR_SHARING_VIOLATION);
    if (::unlink(path.c_str()) != 0)
        return FailCrt(errno);
    SetLastError(ERROR_SUCCESS);
    return 0;
}

int _wrename(const WCHAR* oldname, const WCHAR* newname)
{
    if (auto fault = MIXORA_FAULT("_wrename"))
        return FailCrt(EACCES, *fault);
    std::string source;
    std::string target;
    if (!TextPath(oldname, source) || !TextPath(newname, target))
        return FailCrt(ENOENT);
    struct stat st
    {
    };
    if (::lstat(source.c_str(), &st) != 0)
        return FailCrt(errno);
    if (IsLockedByOthers(source))
        return FailCrt(EACCES, ERROR_SHARING_VIOLATION);
    // RENAME_NOREPLACE makes an existing target fail with EEXIST, giving ERROR_ALREADY_EXISTS,
    // instead of being replaced.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    {
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    // Only a missing or unsupported flag falls back. Every other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return FailCrt(errno);
    // A file system without RENAME_NOREPLACE: a hard link cannot replace an
    // existing name either. Folders cannot be linked; for them the check and
    // the rename are two steps.
    if (!S_ISDIR(st.st_mode))
    {
        // link fails with EEXIST when the target exists, keeping the no-replace rule without a
        // separate check.
        if (::link(source.c_str(), target.c_str()) != 0)
            return FailCrt(errno);
        if (::unlink(source.c_str()) != 0)
        {
            const int error = errno;
            ::unlink(target.c_str());
            return FailCrt(error);
        }
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    struct stat existing
    {
    };
    // Between this check and the rename, another creator could still take the name.
    if (::lstat(target.c_str(), &existing) == 0)
        return FailCrt(EEXIST);
    if (::rename(source.c_str(), target.c_str()) != 0)
        return FailCrt(errno);
    SetLastError(ERROR_SUCCESS);
    return 0;
}

int _wrmdir(const WCHAR* dirname)
{
    if (auto fault = MIXORA_FAULT("_wrmdir"))
        return FailCrt(EACCES, *fault);
    std::string path;
    if (!TextPath(dirname, path))
        return FailCrt(ENOENT);
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return FailCrt(errno);
    if (!S_ISDIR(st.st_mode))
        return FailCrt(ENOTDIR, ERROR_DIRECTORY);
    if (::rmdir(path.c_str()) != 0)
    {
        // rmdir may report a non-empty folder as EEXIST, so both cases become ERROR_DIR_NOT_EMPTY.
        const int error = errno == EEXIST ? ENOTEMPTY : errno;
        return FailCrt(error);
    }
    SetLastError(ERROR_SUCCESS);
    return 0;
}

intptr_t _wfindfirst64(const WCHAR* filespec, _wfinddata64_t* fileinfo)
{
    if (auto fault = MIXORA_FAULT("_wfindfirst64"))
        return FailCrt(ENOENT, *fault);
    std::string spec;
    if (!TextPath(filespec, spec))
        return FailCrt(EINVAL, ERROR_INVALID_PARAMETER);
    const auto slash = spec.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : spec.substr(0, slash));
    const std::string pattern = slash == std::string::npos ? spec : spec.substr(slash + 1);
    // A spec ending in '/' has no pattern and finds nothing.
    if (pattern.empty())
        return FailCrt(ENOENT, ERROR_FILE_NOT_FOUND);

    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
    {
        const int error = errno;
        // errno is always ENOENT here. A missing folder becomes ERROR_PATH_NOT_FOUND.
        return FailCrt(ENOENT, error == ENOENT ? ERROR_PATH_NOT_FOUND : WindowsErrorOf(error));
    }
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir))
    {
        const std::string name = d->d_name;
        // Flags 0 make the match case-sensitive and let wildcards match a leading dot, so "*" also
        // lists "." and "..".
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    // "." comes first, then "..", then an ASCII case-insensitive order with ties broken by bytes.
    // For example, "b", "a", "A" sort to "A", "a", "b".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int rankA = a == "." ? 0 : (a == ".." ? 1 : 2);
        const int rankB = b == "." ? 0 : (b == ".." ? 1 : 2);
        if (rankA != rankB)
            return rankA < rankB;
        const std::string upperA = UpperAscii(a);
        const std::string upperB = UpperAscii(b);
        return upperA != upperB ? upperA < upperB : a < b;
    });

    auto search = std::make_unique<Search>();
    // For the root the base is empty, so full paths come out as "/name" rather than "//name".
    const std::string base = folder == "/" ? "" : folder;
    for (const auto& name : names)
    {
        _wfinddata64_t entry{};
        // An entry that vanished meanwhile, or whose name does not fit, is left out.
        if (MakeEntry(base, name, entry))
            search->entries.push_back(entry);
    }
    // No handle is allocated when nothing matched, so the caller has nothing to close.
    if (search->entries.empty())
        return FailCrt(ENOENT, ERROR_FILE_NOT_FOUND);

    // The first entry is returned right away, and next starts at 1. A null fileinfo just skips the
    // copy.
    CopyEntry(search->entries[0], fileinfo);
    search->next = 1;
    auto& table = Searches();
    std::lock_guard<std::mutex> lock(table.mutex);
    const intptr_t handle = table.nextHandle++;
    table.searches[handle] = std::move(search);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

int _wfindnext64(intptr_t handle, _wfinddata64_t* fileinfo)
{
    auto& table = Searches();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.searches.find(handle);
    if (it == table.searches.end())
        return FailCrt(EINVAL, ERROR_INVALID_HANDLE);
    Search& search = *it->second;
    // An exhausted search still holds its handle until _findclose.
    if (search.next >= search.entries.size())
        return FailCrt(ENOENT, ERROR_NO_MORE_FILES);
    CopyEntry(search.entries[search.next++], fileinfo);
    SetLastError(ERROR_SUCCESS);
    return 0;
}

int _findclose(intptr_t handle)
{
    auto& table = Searches();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Closing an unknown or already closed handle fails with EINVAL.
    if (table.searches.erase(handle) == 0)
        return FailCrt(EINVAL, ERROR_INVALID_HANDLE);
    SetLastError(ERROR_SUCCESS);
    return 0;
}
