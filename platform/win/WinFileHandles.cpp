/*
 * Maps the Windows kernel file calls onto POSIX descriptors. CreateFileW opens a descriptor, wraps
 * it in a FileObject and registers it in the shared handle table. ReadFile, WriteFile and
 * GetFileSize look the handle up again through FileOf, which rejects unknown handles and handles
 * of other kinds. Each call first consults the fault switch under its own name and fails before
 * doing any work when one is set. GetTempFileNameW creates its file directly rather than going
 * through a handle.
 */
#include "WinFileHandles.h"

#include "PlatformFaults.h"
#include "PlatformHandles.h"
#include "PlatformText.h"
#include "WinSync.h"

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mixora::platform;

namespace
{

// Owns the descriptor and closes it when the last reference held through the handle table goes
// away.
class FileObject : public HandleObject
{
public:
    explicit FileObject(int fd) : HandleObject(HandleKind::File), mFd(fd) {}
    ~FileObject() override { ::close(mFd); }
    int Fd() const { return mFd; }

private:
    int mFd;
};

// EEXIST maps to ERROR_FILE_EXISTS here, as CREATE_NEW on Windows reports it. Anything not listed
// becomes ERROR_ACCESS_DENIED, including the ELOOP that O_NOFOLLOW raises at a symbolic link.
DWORD ErrorOf(int error)
{
    switch (error)
    {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_ACCESS_DENIED; // EACCES, EPERM, EROFS, EISDIR, ELOOP, ...
    }
}

// A set fault supplies the error code stored as the last error.
bool Faulted(const char* call)
{
    if (auto fault = MIXORA_FAULT(call))
    {
        SetLastError(*fault);
        return true;
    }
    return false;
}

// A path in the Windows form ("\\?\" long-path prefix, '\\' separators),
// as the engine's path functions make them, names the same file as with '/'.
std::string LocalPathOf(LPCWSTR fileName)
{
    std::string path = ToUtf8(fileName);
    // Only a leading prefix is stripped. For example, the input \\?\\tmp\x.log becomes \tmp\x.log
    // and then /tmp/x.log.
    if (path.rfind("\\\\?\\", 0) == 0)
        path.erase(0, 4);
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    return path;
}

std::shared_ptr<FileObject> FileOf(HANDLE handle)
{
    // Null both for a handle that is not in the table and for one of another kind, such as an
    // event.
    auto file = LookupAs<FileObject>(handle, HandleKind::File);
    if (!file)
        SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

} // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/, void* /*lpSecurityAttributes*/,
                   DWORD dwCreationDisposition, DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/)
{
    if (Faulted("CreateFileW"))
        return INVALID_HANDLE_VALUE;
    if (lpFileName == nullptr || lpFileName[0] == 0)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // O_NOFOLLOW makes every disposition refuse a symbolic link as the final component.
    int flags = O_CLOEXEC | O_NOFOLLOW;
    const bool read = (dwDesiredAccess & GENERIC_READ) != 0;
    const bool write = (dwDesiredAccess & GENERIC_WRITE) != 0;
    // Access with neither bit set still opens the file read-only.
    flags |= read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    switch (dwCreationDisposition)
    {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = LocalPathOf(lpFileName);
    // The 0600 mode matters only when the file is created. An existing file keeps its permissions.
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0)
    {
        SetLastError(ErrorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    // open can succeed on a directory read-only, so directories are refused only after fstat. The
    // descriptor is closed first so it does not leak.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
    {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return InsertHandle(std::make_shared<FileObject>(fd));
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              void* lpOverlapped)
{
    // The count is cleared first so it reads 0 after every failure, including a fault or a bad
    // handle.
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = 0;
    if (Faulted("ReadFile"))
        return FALSE;
    auto file = FileOf(hFile);
    if (!file)
        return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ssize_t got = 0;
    // A read interrupted by a signal is retried. A short or zero-byte read counts as success.
    do
        got = ::read(file->Fd(), lpBuffer, nNumberOfBytesToRead);
    while (got < 0 && errno == EINTR);
    if (got < 0)
    {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = static_cast<DWORD>(got);
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               void* lpOverlapped)
{
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = 0;
    if (Faulted("WriteFile"))
        return FALSE;
    auto file = FileOf(hFile);
    if (!file)
        return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    // write may accept fewer bytes than asked, so the loop continues from done until everything is
    // written.
    while (done < nNumberOfBytesToWrite)
    {
        const ssize_t put = ::write(file->Fd(), bytes + done, nNumberOfBytesToWrite - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            // A zero-byte write is treated as a full disk. The bytes already written are reported
            // even though the call fails.
            SetLastError(put < 0 ? ErrorOf(errno) : ERROR_DISK_FULL);
            if (lpNumberOfBytesWritten != nullptr)
                *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(put);
    }
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = done;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    if (Faulted("GetFileSize"))
        return INVALID_FILE_SIZE;
    auto file = FileOf(hFile);
    if (!file)
        return INVALID_FILE_SIZE;
    struct stat info;
    if (::fstat(file->Fd(), &info) != 0)
    {
        SetLastError(ErrorOf(errno));
        return INVALID_FILE_SIZE;
    }
    // For example, a size of 0x100000010 yields a high word of 1 and a low word of 0x10.
    const auto size = static_cast<uint64_t>(info.st_size);
    if (lpFileSizeHigh != nullptr)
        *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // Success is set explicitly so a caller can tell a real low word of 0xFFFFFFFF from
    // INVALID_FILE_SIZE.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    if (Faulted("DeleteFileW"))
        return FALSE;
    if (lpFileName == nullptr)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string path = LocalPathOf(lpFileName);
    struct stat info;
    // lstat does not follow links, so a symbolic link to a directory is unlinked rather than
    // refused.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0)
    {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    return TRUE;
}

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    if (Faulted("GetTempFileNameW"))
        return 0;
    if (lpPathName == nullptr || lpTempFileName == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder = ToUtf8(lpPathName);
    // An empty folder gets no separator, so the name is relative to the working directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string prefix = lpPrefixString != nullptr ? ToUtf8(lpPrefixString) : std::string();
    // The prefix is cut to its first three bytes of UTF-8.
    if (prefix.size() > 3)
        prefix.resize(3);
    constexpr size_t kMaxPath = 260;
    auto form = [&](UINT number) {
        char hex[16];
        // Only the low 16 bits are used, in unpadded uppercase hex. For example, 0x12A34 becomes
        // "2A34" and 0x10 becomes "10".
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
        return folder + prefix + hex + ".tmp";
    };
    auto store = [&](const std::string& name) {
        const std::u16string text = ToUtf16(name);
        // The limit counts UTF-16 units plus the terminator. The buffer is written only when the
        // name fits.
        if (text.size() + 1 > kMaxPath)
            return false;
        text.copy(lpTempFileName, text.size());
        lpTempFileName[text.size()] = 0;
        return true;
    };
    // With a caller's number, only the name is formed: no file is created and nothing is checked
    // on disk.
    if (uUnique != 0)
    {
        if (!store(form(uUnique)))
        {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        return uUnique & 0xFFFFu;
    }
    // Start from a number of this process and the clock and try the next
    // ones until a name is free; every number of the 16-bit range once.
    UINT start = static_cast<UINT>(::getpid()) ^ static_cast<UINT>(::time(nullptr));
    for (UINT step = 0; step < 0xFFFFu; ++step)
    {
        // Numbers stay in 1 to 0xFFFF and wrap around. For example, a start of 0xFFFE tries 0xFFFF
        // first, then 1, then 2.
        const UINT number = ((start + step) % 0xFFFFu) + 1;
        const std::string name = form(number);
        // The length is checked before creating anything, so an overlong folder fails without
        // leaving a file behind.
        if (ToUtf16(name).size() + 1 > kMaxPath)
        {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // O_EXCL makes the create itself the test for a free name, leaving no window for another
        // creator to take it.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            // The empty file stays on disk as the reservation. Its name already passed the length
            // check, so storing it fits.
            store(name);
            return number;
        }
        // Only a taken name moves on to the next number. Any other error ends the search.
        if (errno != EEXIST)
        {
            SetLastError(ErrorOf(errno));
            return 0;
        }
    }
    // Reached only after all 0xFFFF numbers were taken.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
