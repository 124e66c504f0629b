/*
 * Answers the information getters on Windows. appDataDirectory builds the roaming folder, then the
 * maker folder, then the compacted executable name, creating each missing level;
 * appDataSubdirectory and logsDirectory build on it. translationsDirectory and the name getters
 * build on executablePath, whose first successful read is kept in a function-local string. The
 * language code is read back from whichever translator is installed.
 */
#include "ZRQTApplicationInformationWin.h"

#include "WinCom.h"
#include "WinLoader.h"
#include "WinShell.h"
#include "ZRMXConstants.h"
#include "ZonFileIo.h"
#include "ZonFileIoUtilities.h"
#include "ZonString.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <cctype>

namespace
{

// Cached by the first call, which happens on the program entry's thread.
std::string& CachedExecutablePath()
{
    // Allocated once and never freed, so the cached string is still valid while static objects are
    // destroyed at exit.
    static std::string* path = new std::string;
    return *path;
}

bool EnsureDirectory(const std::string& path)
{
    // An existing folder is accepted as it is; creation is only attempted when it is missing.
    return ZonFileIo_IsDirectory(path) || ZonFileIo_CreateDirectory(path, true);
}

} // namespace

std::string ZRQTApplicationInformationWin::appDataDirectory()
{
    PWSTR roaming = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming);
    std::string roamingPath;
    if (SUCCEEDED(hr) && roaming != nullptr)
        roamingPath = ZonString_Utf16ToUtf8(roaming);
    // Freed on both the success and the failure path; CoTaskMemFree accepts a null pointer.
    CoTaskMemFree(roaming);
    if (FAILED(hr))
        return std::string();

    const std::string makerFolder = ZonFileIo_JoinPath(roamingPath, kZRMXMakerFolder);
    if (!EnsureDirectory(makerFolder))
        return std::string();

    // The extension is stripped and then every whitespace character is dropped, so "Mix Pro 2.exe"
    // gives "MixPro2".
    std::string name = ZonFileIo_ReplaceExtension(ZonFileIo_GetFileName(executablePath()), std::string());
    std::string compact;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;

    const std::string folder = ZonFileIo_JoinPath(makerFolder, compact);
    if (!EnsureDirectory(folder))
        return std::string();
    return folder;
}

std::string ZRQTApplicationInformationWin::appDataSubdirectory(const std::string& folderName, bool create)
{
    const std::string appData = appDataDirectory();
    if (appData.empty())
        return std::string();
    const std::string folder = ZonFileIo_JoinPath(appData, folderName);
    if (create && !EnsureDirectory(folder))
        return std::string();
    return folder;
}

std::string ZRQTApplicationInformationWin::logsDirectory()
{
    return appDataSubdirectory("logs", true);
}

std::string ZRQTApplicationInformationWin::translationsDirectory()
{
    const std::string executable = executablePath();
    if (executable.empty())
        return std::string();
    return ZonFileIo_JoinPath(ZonFileIo_GetParentPath(executable), "Translations");
}

std::string ZRQTApplicationInformationWin::executablePath()
{
    std::string& cached = CachedExecutablePath();
    if (cached.empty())
    {
        WCHAR buffer[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        // A length of 0 is a failure and a length of MAX_PATH means a truncated path; either one
        // leaves the cache empty, so the next call reads again.
        if (length > 0 && length < MAX_PATH)
            cached = ZonString_Utf16ToUtf8(std::u16string(buffer, length));
    }
    return cached;
}

std::string ZRQTApplicationInformationWin::executableFileName()
{
    return ZonFileIo_GetFileName(executablePath());
}

std::string ZRQTApplicationInformationWin::applicationVersion(bool /*full*/)
{
    // The flag is unused, so both forms return the compile-time version text.
    return MIXORA_APPLICATION_VERSION;
}

std::string ZRQTApplicationInformationWin::kernelVersion()
{
    return QSysInfo::kernelVersion().toStdString();
}

std::string ZRQTApplicationInformationWin::localizedLanguageCode()
{
    static const char kSource[] = "LOCALIZED_LANGUAGE_CODE";
    const QString code = QCoreApplication::translate("ZRQTApplicationInformation", kSource);
    // Qt hands back the source text unchanged when no installed translator has it, so an unchanged
    // text means that no translation is present.
    if (code == QLatin1String(kSource))
        return "en";
    return code.toStdString();
}
