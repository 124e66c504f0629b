/*
 * Implements the file system helpers on top of the Windows wide-character API. Every path passes
 * through SystemPathW, which puts it into long-path form and UTF-16 before any system call.
 * Directory copy and removal walk folders through ZonFileIo_ListDirectory, which skips hidden and
 * system entries, and they stop at the first failure. Removal never follows symbolic links. Most
 * failures also set the thread's last error code, so callers can read the cause through
 * GetLastError.
 */
#include "ZonFileIoUtilities.h"

#include "WinFileIo.h"
#include "WinLoader.h"
#include "WinShell.h"
#include "WinSync.h"
#include "ZonFileIo.h"
#include "ZonString.h"

#include <algorithm>
#include <sys/stat.h>

namespace
{

// The path as the system call receives it: long-path form, translated to the
// local file system, UTF-16.
std::u16string SystemPathW(const std::string& path)
{
    return ZonString_Utf8ToUtf16(ZonFileIo_ToSystemPath(ZonFileIo_MakeLongPath(path)));
}

bool IsDotEntry(const std::string& name)
{
    return name == "." || name == "..";
}

// A symbolic link (to a file, a folder or nothing) is removed itself; its
// target is never entered.
bool IsSymbolicLink(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(SystemPathW(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool Unlink(const std::string& path)
{
    return _wunlink(SystemPathW(path).c_str()) == 0;
}

bool RemoveEmptyFolder(const std::string& path)
{
    return _wrmdir(SystemPathW(path).c_str()) == 0;
}

// A share root has the form of two separators, a server, one separator and a share, such as
// "\\\\server\\share"; it must also exist as a folder.
bool IsNetworkShareRoot(const std::string& path, char separator)
{
    if (path.size() < 3 || path[0] != separator || path[1] != separator)
        return false;
    const std::string rest = path.substr(2);
    if (std::count(rest.begin(), rest.end(), separator) != 1)
        return false;
    const auto seam = rest.find(separator);
    // A separator right after the leading pair ("\\\\\\share") or at the end ("\\\\server\\")
    // means that the server or the share name is empty.
    if (seam == 0 || seam + 1 == rest.size())
        return false;
    return ZonFileIo_IsDirectory(path);
}

} // namespace

bool ZonFileIo_CopyFile(const std::string& source, const std::string& destination)
{
    // Passing FALSE as the fail-if-exists flag makes CopyFileW overwrite a destination file that
    // already exists.
    return CopyFileW(SystemPathW(source).c_str(), SystemPathW(destination).c_str(), FALSE) != FALSE;
}

// The destination must not exist yet. The copy stops at the first entry that fails, so a partial
// copy stays behind; any failure to create the destination is reported as access denied.
bool ZonFileIo_CopyDirectory(const std::string& source, const std::string& destination)
{
    if (ZonFileIo_IsDirectory(destination))
    {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (!ZonFileIo_IsDirectory(source))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!ZonFileIo_CreateDirectory(destination, true))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::vector<std::string> names;
    if (!ZonFileIo_ListDirectory(source, names, true))
        return false;
    for (const auto& name : names)
    {
        if (IsDotEntry(name))
            continue;
        const std::string from = ZonFileIo_JoinPath(source, name);
        const std::string to = ZonFileIo_JoinPath(destination, name);
        const bool copied =
            ZonFileIo_IsDirectory(from) ? ZonFileIo_CopyDirectory(from, to) : ZonFileIo_CopyFile(from, to);
        if (!copied)
            return false;
    }
    return true;
}

bool ZonFileIo_DeleteFile(const std::string& path)
{
    // A path that is not a file (missing, or a folder) counts as deleted and returns true without
    // touching anything.
    if (!ZonFileIo_IsFile(path))
        return true;
    return Unlink(path);
}

bool ZonFileIo_RemoveDirectory(const std::string& path, bool recursive)
{
    // A link to a folder is not the folder: removing "its" content would
    // empty the target.
    if (path.empty() || !ZonFileIo_IsDirectory(path) || IsSymbolicLink(path))
    {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    // This check relies on the listing, which leaves out hidden and system entries; a folder that
    // holds only such entries passes the check, and the removal call then decides.
    if (!recursive)
    {
        std::vector<std::string> entries;
        if (!ZonFileIo_ListDirectoryRecursive(path, entries, true, std::string()))
            return false;
        if (!entries.empty())
        {
            SetLastError(ERROR_DIR_NOT_EMPTY);
            return false;
        }
        return RemoveEmptyFolder(path);
    }

    std::vector<std::string> names;
    if (!ZonFileIo_ListDirectory(path, names, true))
        return false;
    bool lastRemoved = true;
    for (const auto& name : names)
    {
        if (IsDotEntry(name))
            continue;
        // Each entry is tested as a link first, because a link to a folder would also pass the
        // folder test and its target would be emptied.
        const std::string child = path + "\\" + name;
        if (IsSymbolicLink(child))
        {
            if (!Unlink(child))
                return false;
            lastRemoved = true;
        }
        else if (ZonFileIo_IsDirectory(child))
        {
            if (!ZonFileIo_RemoveDirectory(child, true))
                return false;
            lastRemoved = true;
        }
        else if (ZonFileIo_IsFile(child))
        {
            if (!Unlink(child))
                return false;
            lastRemoved = true;
        }
        else
        {
            // Gone meanwhile (or never a file): counts as a failure unless a
            // later entry is removed.
            lastRemoved = false;
        }
    }
    if (!lastRemoved)
        return false;
    return RemoveEmptyFolder(path);
}

// Names are appended to whatever the vector already holds. A false return comes only from a failed
// start of the search.
bool ZonFileIo_ListDirectory(const std::string& folder, std::vector<std::string>& names, bool includeFolders)
{
    // The search pattern fits 1023 UTF-16 units; a longer one is cut.
    constexpr size_t kPatternUnits = 1024;
    std::u16string pattern = SystemPathW(folder + "\\*");
    if (pattern.size() > kPatternUnits - 1)
        pattern.resize(kPatternUnits - 1);

    _wfinddata64_t entry{};
    const intptr_t search = _wfindfirst64(pattern.c_str(), &entry);
    if (search == -1)
        return false;
    do
    {
        // Hidden and system entries are left out of every listing, and so also out of copying and
        // removal.
        if ((entry.attrib & (_A_HIDDEN | _A_SYSTEM)) != 0)
            continue;
        if ((entry.attrib & _A_SUBDIR) != 0 && !includeFolders)
            continue;
        names.push_back(ZonString_Utf16ToUtf8(entry.name));
    } while (_wfindnext64(search, &entry) == 0);
    _findclose(search);
    return true;
}

// Paths are relative to the top folder; a file "c.txt" in subfolder "b" is reported as "b" joined
// with "c.txt". Subfolders are always searched, and with includeFolders each folder's own entry is
// added after its contents.
bool ZonFileIo_ListDirectoryRecursive(const std::string& folder, std::vector<std::string>& paths, bool includeFolders,
                                      const std::string& relativePrefix)
{
    const std::string searched = relativePrefix.empty() ? folder : ZonFileIo_JoinPath(folder, relativePrefix);
    std::vector<std::string> names;
    if (!ZonFileIo_ListDirectory(searched, names, true))
        return false;
    bool result = true;
    for (const auto& name : names)
    {
        if (IsDotEntry(name))
            continue;
        const std::string relative = relativePrefix.empty() ? name : ZonFileIo_JoinPath(relativePrefix, name);
        const std::string full = ZonFileIo_JoinPath(folder, relative);
        if (ZonFileIo_IsDirectory(full))
        {
            result = ZonFileIo_ListDirectoryRecursive(folder, paths, includeFolders, relative);
            if (includeFolders)
                paths.push_back(relative);
        }
        else if (ZonFileIo_IsFile(full))
        {
            paths.push_back(relative);
        }
    }
    return result;
}

// The separator is the backslash when the path holds any backslash, otherwise the slash. For
// example "C:\\dir\\file.txt" gives "file.txt" and "dir/sub//" gives "sub". A drive root such as
// "C:\\", a share root, or a text with no separator comes back whole.
std::string ZonFileIo_GetFileName(const std::string& path)
{
    if (path.empty())
        return path;
    char separator = 0;
    if (path.find('\\') != std::string::npos)
        separator = '\\';
    else if (path.find('/') != std::string::npos)
        separator = '/';
    else
        return path;
    if (separator == '\\' && ZonString_EndsWith(path, ":\\"))
        return path;
    if (IsNetworkShareRoot(path, separator))
        return path;
    std::string text = path;
    // Trailing separators are dropped so that a folder path yields its last name; a path made only
    // of separators, such as "/", ends as that single separator.
    while (text.size() > 1 && text.back() == separator)
        text.pop_back();
    if (text.size() == 1 && text[0] == separator)
        return text;
    const auto last = text.rfind(separator);
    return last == std::string::npos ? text : text.substr(last + 1);
}

// On success GetTempPathW returns the length without the terminating null; zero or a length above
// the buffer size gives an empty result.
std::string ZonFileIo_GetTempDirectory()
{
    constexpr DWORD kUnits = 261;
    WCHAR buffer[kUnits] = {};
    const DWORD length = GetTempPathW(kUnits, buffer);
    if (length < 1 || length > kUnits)
        return {};
    std::u16string text(buffer, std::min<DWORD>(length, kUnits - 1));
    // The text is cut at its first null unit. One trailing separator is then removed, so
    // "C:\\Temp\\" becomes "C:\\Temp".
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    if (!text.empty() && (text.back() == u'\\' || text.back() == u'/'))
        text.pop_back();
    return ZonString_Utf16ToUtf8(text);
}

bool ZonFileIo_RenameFile(const std::string& source, const std::string& destination, bool createDestinationFolder)
{
    struct stat record
    {
    };
    // The source must exist (stat succeeds), otherwise the call reports file not found before
    // anything is created.
    if (source.empty() || destination.empty() || ZonFileIo_Stat(source, &record) != 0)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (createDestinationFolder)
    {
        const std::string parent = ZonFileIo_GetParentPath(destination);
        // The outcome of creating the folder is not checked; if it failed, the rename below fails
        // and reports it.
        if (!ZonFileIo_IsDirectory(parent))
            ZonFileIo_CreateDirectory(parent, true);
    }
    return _wrename(SystemPathW(source).c_str(), SystemPathW(destination).c_str()) == 0;
}

// The old extension runs from the last dot of the file name, dot included, and newExtension is put
// in its place. "C:\\x\\a.txt" with ".bak" gives "C:\\x\\a.bak". A name with no dot, or one ending
// in a dot, gets newExtension appended, so "a." gives "a..bak". In ".profile" the whole name
// counts as the extension.
std::string ZonFileIo_ReplaceExtension(const std::string& path, const std::string& newExtension)
{
    const std::string name = ZonFileIo_GetFileName(path);
    const auto dot = name.rfind('.');
    std::string oldExtension;
    if (dot != std::string::npos && dot + 1 < name.size())
        oldExtension = name.substr(dot);
    if (!oldExtension.empty() && oldExtension.size() <= path.size())
        return path.substr(0, path.size() - oldExtension.size()) + newExtension;
    return path + newExtension;
}
