/*
 * Resolves the roaming and local application-data folders and the temporary folder to POSIX paths,
 * and returns them as UTF-16 text in the Windows calling shapes. SHGetKnownFolderPath tries a
 * FolderOverride first, then an absolute XDG variable, then a folder under the home directory. It
 * trims trailing slashes, creates the folder chain with mode 0700 when asked, and hands back a
 * CoTaskMemAlloc buffer that the caller frees. GetTempPathW uses the same
 * override-then-environment order with TMPDIR and copies into the caller's buffer. Both calls
 * consult MIXORA_FAULT under their own name before anything else.
 */
#include "WinShell.h"

#include "PlatformFaults.h"
#include "PlatformSystem.h"
#include "PlatformText.h"
#include "WinCom.h"
#include "WinSync.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace mixora::platform;

namespace
{

// HOME counts only when it is absolute. Otherwise the password entry of the real user id is used,
// and "/tmp" when even that has no directory.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd* pw = ::getpwuid(::getuid());
    return (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : "/tmp";
}

// A relative or unset variable falls back to the home folder plus the suffix. For example, with
// XDG_CONFIG_HOME unset and HOME=/home/u, the result is "/home/u/.config".
std::string FromEnvironment(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    return HomeFolder() + fallback;
}

// A lone "/" is kept, and "/a//" becomes "/a".
std::string StripTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Calls mkdir on each prefix that ends in a slash, then on the full path. "/a/b" gives
// mkdir("/a/") and then mkdir("/a/b"). The leading slash alone is skipped by i > 0, and folders
// that already exist (EEXIST) pass. An empty path creates nothing and returns true.
bool MakeFolders(const std::string& path)
{
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i)
    {
        partial += path[i];
        if ((path[i] == '/' && i > 0) || i + 1 == path.size())
        {
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// Returns null when CoTaskMemAlloc fails. Otherwise the text is copied and terminated with a 0
// character.
LPWSTR TaskText(const std::u16string& text)
{
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (out != nullptr)
    {
        text.copy(out, text.size());
        out[text.size()] = 0;
    }
    return out;
}

} // namespace

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE /*hToken*/, PWSTR* ppszPath)
{
    if (ppszPath == nullptr)
        return E_INVALIDARG;
    *ppszPath = nullptr;
    if (auto fault = MIXORA_FAULT("SHGetKnownFolderPath"))
        return static_cast<HRESULT>(*fault);
    // *ppszPath was cleared above, so every failure return leaves the caller with null.
    std::string path;
    if (IsEqualGUID(rfid, FOLDERID_RoamingAppData))
    {
        path = FolderOverride(FolderKind::RoamingAppData);
        if (path.empty())
            path = FromEnvironment("XDG_CONFIG_HOME", "/.config");
    }
    else if (IsEqualGUID(rfid, FOLDERID_LocalAppData))
    {
        path = FolderOverride(FolderKind::LocalAppData);
        if (path.empty())
            path = FromEnvironment("XDG_DATA_HOME", "/.local/share");
    }
    else
    {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // Trimmed before creating and returning, so an override of "/x/" yields "/x".
    path = StripTrailingSlash(path);
    if ((dwFlags & KF_FLAG_CREATE) && !MakeFolders(path))
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    *ppszPath = TaskText(ToUtf16(path));
    return *ppszPath != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Worked example: "/tmp" becomes "/tmp/", which is 5 characters. A buffer of 5 is too small and
// the call returns 6; a buffer of 6 receives the text and the call returns 5. A null buffer acts
// as a size query.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    if (auto fault = MIXORA_FAULT("GetTempPathW"))
    {
        SetLastError(*fault);
        return 0;
    }
    std::string path = FolderOverride(FolderKind::Temp);
    if (path.empty())
    {
        const char* tmp = std::getenv("TMPDIR");
        path = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    }
    path = StripTrailingSlash(path);
    // Without this check the root would become "//".
    if (path != "/")
        path += '/';
    const std::u16string text = ToUtf16(path);
    if (lpBuffer == nullptr || text.size() + 1 > nBufferLength)
        return static_cast<DWORD>(text.size() + 1);
    text.copy(lpBuffer, text.size());
    lpBuffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}
