/*
 * Keeps a downloaded installer out of reach of other local users on POSIX systems.
 * privateDirectory makes or reuses a per-user folder in the temporary folder, and IsPrivateFolder
 * checks it with lstat. save checks that folder again, removes any stale entry, creates the file
 * exclusively, writes and flushes it, reads it back through hasSha256, and deletes it on any
 * failure. Paths arrive in the program's form and pass through Local before each system call.
 */
#include "ZRQTInstallerFile.h"

#include "ZonFileIo.h"
#include "ZonFileIoUtilities.h"

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

std::string Local(const std::string& path)
{
    return ZonFileIo_ToSystemPath(path);
}

// The folder must be a real folder (not a link) of this user, reachable by
// nobody else.
bool IsPrivateFolder(const std::string& localPath, std::string* error)
{
    struct stat record
    {
    };
    // lstat reports a symbolic link as a link, so a link planted in place of the folder fails the
    // S_ISDIR test below instead of being followed.
    if (lstat(localPath.c_str(), &record) != 0)
    {
        SetError(error, ErrnoText("cannot inspect " + localPath));
        return false;
    }
    if (!S_ISDIR(record.st_mode))
    {
        SetError(error, localPath + " is not a folder");
        return false;
    }
    if (record.st_uid != geteuid())
    {
        SetError(error, localPath + " belongs to another user");
        return false;
    }
    // 077 covers every group and other permission bit: mode 0700 passes, while 0750 fails.
    if ((record.st_mode & 077) != 0)
    {
        SetError(error, localPath + " is open to other users");
        return false;
    }
    return true;
}

bool Sha256OfFile(const std::string& localPath, QByteArray& digest)
{
    // O_NOFOLLOW makes the open fail on a symbolic link, so the digest is never taken of a link's
    // target.
    const int fd = ::open(localPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        // A read interrupted by a signal is retried; any other read error ends the loop with
        // false.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        hash.addData(buffer, static_cast<int>(got));
    }
    ::close(fd);
    // The digest is set even after a read error, so callers must check the result, as hasSha256
    // does.
    digest = hash.result();
    return ok;
}

} // namespace

namespace ZRQTInstallerFile
{

std::string privateDirectory(const std::string& productName, std::string* error)
{
    const std::string temp = ZonFileIo_GetTempDirectory();
    if (temp.empty())
    {
        SetError(error, "no temporary folder");
        return {};
    }
    // The user id keeps users apart in a shared temporary folder. Blanks and both slash kinds
    // become '_', so "My App" for user 501 gives "My_App-updates-501".
    std::string name = productName + "-updates-" + std::to_string(geteuid());
    for (char& c : name)
    {
        if (c == ' ' || c == '/' || c == '\\')
            c = '_';
    }
    const std::string path = ZonFileIo_JoinPath(temp, name);
    const std::string local = Local(path);
    // An existing entry (EEXIST) is accepted here and judged next by IsPrivateFolder. A folder
    // this user made earlier is reused; one owned by someone else, or a link, is refused.
    if (::mkdir(local.c_str(), 0700) != 0 && errno != EEXIST)
    {
        SetError(error, ErrnoText("cannot create " + local));
        return {};
    }
    if (!IsPrivateFolder(local, error))
        return {};
    return path;
}

std::string installerPath(const std::string& productName, const std::string& version, std::string* error)
{
    const std::string folder = privateDirectory(productName, error);
    if (folder.empty())
        return {};
    std::string product = productName;
    for (char& c : product)
    {
        if (c == ' ')
            c = '_';
    }
    // Only blanks in the product are replaced; the version is used as given, and the update dialog
    // admits only digits and dots.
    return ZonFileIo_JoinPath(folder, product + "_" + version + ".msi");
}

bool isRegularFile(const std::string& path)
{
    struct stat record
    {
    };
    return lstat(Local(path).c_str(), &record) == 0 && S_ISREG(record.st_mode);
}

bool removeStale(const std::string& path)
{
    const std::string local = Local(path);
    struct stat record
    {
    };
    // Nothing at the path (ENOENT) counts as success; any other lstat failure does not.
    if (lstat(local.c_str(), &record) != 0)
        return errno == ENOENT;
    if (S_ISDIR(record.st_mode))
        return false;
    // unlink removes a link itself, never its target.
    return ::unlink(local.c_str()) == 0;
}

bool save(const std::string& path, const QByteArray& bytes, std::string* error)
{
    const std::string local = Local(path);
    // The folder is the part before the last '/', and a bare name means the current folder.
    const std::string::size_type slash = local.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : local.substr(0, slash);
    if (!IsPrivateFolder(folder, error))
        return false;
    // The stale entry goes first so the exclusive open below can create the file afresh. If
    // anything reappears in between, O_EXCL makes the open fail instead of writing through it.
    if (!removeStale(path))
    {
        SetError(error, ErrnoText("cannot remove the old " + local));
        return false;
    }
    const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        SetError(error, ErrnoText("cannot create " + local));
        return false;
    }
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    bool written = true;
    while (left > 0)
    {
        // Each call writes at most 1 MiB, and partial writes advance the pointer. EINTR retries,
        // while a zero or negative result stops with failure, so the loop cannot spin.
        const ssize_t put = ::write(fd, data, static_cast<size_t>(std::min<qint64>(left, 1 << 20)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            written = false;
            break;
        }
        data += put;
        left -= put;
    }
    // The data is flushed to storage before it is read back for the digest.
    if (written && ::fsync(fd) != 0)
        written = false;
    if (written)
        SetError(error, {});
    else
        SetError(error, ErrnoText("cannot write " + local));
    ::close(fd);
    if (written && !hasSha256(path, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)))
    {
        SetError(error, "the saved " + local + " differs from the download");
        written = false;
    }
    // Every failure after the file was created removes it, so no partial installer is left behind.
    if (!written)
        ::unlink(local.c_str());
    return written;
}

bool hasSha256(const std::string& path, const QByteArray& expectedDigest)
{
    QByteArray digest;
    return Sha256OfFile(Local(path), digest) && digest == expectedDigest;
}

} // namespace ZRQTInstallerFile
