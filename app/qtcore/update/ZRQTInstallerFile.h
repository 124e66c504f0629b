#pragma once

// Saving a downloaded installer where no other local user can swap or read
// it before it is opened: a private folder of the user inside the temporary
// folder (mode 0700, owned by the user, not a symbolic link; made when
// missing), the file created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode
// 0600; a stale file of the same name is removed first), written in full,
// flushed, and read back: its SHA-256 must equal that of the downloaded
// bytes. Paths are UTF-8 in the program's form. Any thread; one save per
// path at a time.

#include <QByteArray>
#include <string>

namespace ZRQTInstallerFile
{

// The private folder: the temporary folder joined with
// "<product>-updates-<user id>"; created and checked. Empty (error set)
// when it cannot be made safe.
std::string privateDirectory(const std::string& productName, std::string* error = nullptr);

// privateDirectory joined with the product name (blanks as "_"), "_", the
// version and ".msi" ("Mixora_1.1.4.2100.msi"); empty when the folder is
// unusable.
std::string installerPath(const std::string& productName, const std::string& version,
                          std::string* error = nullptr);

// True when the path is a regular file (not a folder, not a link).
bool isRegularFile(const std::string& path);

// Removes a stale file at the path (never follows a link); true when
// nothing is left there.
bool removeStale(const std::string& path);

// Writes the bytes as above; false (error set, nothing left behind) when the
// folder is not private, the file exists and cannot be removed, the write
// fails or the file read back differs.
bool save(const std::string& path, const QByteArray& bytes, std::string* error = nullptr);

// True when the file's SHA-256 equals the expected digest.
bool hasSha256(const std::string& path, const QByteArray& expectedDigest);

} // namespace ZRQTInstallerFile
