#pragma once

// File and path helpers of the runtime. Every path is UTF-8 text in the
// program's Windows form: '\\' and '/' are both separators on input, joins
// produce '\\', paths of 248 bytes or more carry the long-path prefix
// "\\?\", and drive forms ("C:\dir") are kept as they are. The string
// results of these functions are that Windows form. Only at the system call
// is a path translated to the local file system (ZonFileIo_ToSystemPath), so
// the same text opens the same file; absolute POSIX paths ("/tmp/x") work
// as well.
//
// All functions are thread-safe and log nothing; failures come back as -1,
// false or an empty path, with errno telling the reason where a system call
// failed.

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>

// Open flags and permissions are those of <fcntl.h> and <sys/stat.h>. Files
// are always binary here; these stand for the binary flag and the read and
// write permissions of the Windows C runtime.
constexpr int ZON_O_BINARY = 0;
constexpr int ZON_S_IREAD = S_IRUSR | S_IRGRP | S_IROTH;
constexpr int ZON_S_IWRITE = S_IWUSR | S_IWGRP | S_IWOTH;

// Paths of this many bytes or more get the long-path prefix.
constexpr size_t kZonFileIoLongPathThreshold = 248;
// "\\?\"
extern const char* const kZonFileIoLongPathPrefix;

// The long-path form: a path shorter than 248 bytes comes back unchanged; a
// longer one is cut to its last "\\?\" when it holds one, and otherwise gets
// "\\?\" in front (a relative path is not made absolute).
std::string ZonFileIo_MakeLongPath(const std::string& path);

// The local file-system path of a path in the program's form: drops the
// long-path prefix ("\\?\UNC\server\share" becomes "//server/share"), turns
// '\\' into '/', and puts a drive form "X:\rest" under the drive root (all
// drive letters share it). Ill-formed UTF-8 becomes U+FFFD, as the Windows
// conversion makes of it.
std::string ZonFileIo_ToSystemPath(const std::string& path);

// The local folder that drive forms ("C:\") stand for; "/" by default. Tests
// point it at a temporary folder.
void ZonFileIo_SetDriveRoot(const std::string& folder);
std::string ZonFileIo_GetDriveRoot();

// Opens the file with the flags and permission unchanged; -1 and errno on
// failure. A folder cannot be opened (EACCES), and a path holding a NUL byte
// is refused (EINVAL). Opening never blocks on a FIFO without a peer.
int ZonFileIo_Open(const std::string& path, int flags, int permission);

// The size of the file behind the descriptor (its end position); the
// descriptor's position is left where it was. 0 for a descriptor of 0 or
// less, -1 when the descriptor cannot seek.
int64_t ZonFileIo_GetFileSize(int fd);

// stat() on the path; 0 or -1 (EINVAL for a null record).
int ZonFileIo_Stat(const std::string& path, struct stat* record);
bool ZonFileIo_IsFile(const std::string& path);
bool ZonFileIo_IsDirectory(const std::string& path);

// directory + part with exactly one '\\' at the seam, every '/' turned into
// '\\', and the long-path form applied. An empty directory gives the part
// unchanged.
std::string ZonFileIo_JoinPath(const std::string& directory, const std::string& part);

// The path without its last component, in long-path form. A drive root
// ("C:\") and a network root ("\\server\share") are their own parent; "/a"
// gives "/"; a name without separator gives an empty path.
std::string ZonFileIo_GetParentPath(const std::string& path);

// True for an existing folder named "\\server" or "\\server\share" (or with
// '/' when the path holds no '\\').
bool ZonFileIo_IsNetworkRoot(const std::string& path);

// Creates the folder; true when it was created or already exists (also
// when a file of that name exists). With recursive set, missing parents are
// created first, stopping at a drive root, a network root and "/". An empty
// path and one of three bytes or fewer give false.
bool ZonFileIo_CreateDirectory(const std::string& path, bool recursive);

// Reads up to size bytes, retrying interrupted and short reads until size
// bytes or the end of the file; the count read, or -1.
int64_t ZonFileIo_Read(int fd, void* buffer, size_t size);
// Writes all size bytes, retrying interrupted and short writes.
bool ZonFileIo_Write(int fd, const void* data, size_t size);
int ZonFileIo_Close(int fd);

// Reads the whole file into contents. False (contents unchanged) when the
// file is missing or unreadable (errno from the system), a folder (EACCES),
// cannot seek (ESPIPE), or larger than maxSize bytes (EFBIG).
bool ZonFileIo_ReadFile(const std::string& path, std::string& contents,
                        int64_t maxSize = std::numeric_limits<int32_t>::max());

// Replaces the file with contents: writes a temporary file beside it and
// renames it over the old one, so a failed write leaves the old file whole.
// False (errno set) when the folder is missing or not writable, or the path
// names a folder.
bool ZonFileIo_WriteFile(const std::string& path, std::string_view contents);
