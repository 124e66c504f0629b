/*
 * Keeps the program's preferences in a local copy of the engine's application settings and keeps
 * the login-start registry value in step with the open-automatically flag. The constructor and
 * reload fill the copy from the engine; the getters and setters work on that copy only. The
 * constructor, openAutomatically and setOpenAutomatically all go through applyAutostart, which
 * opens or creates the Run key, checks whether the value exists, and writes or deletes it only
 * when that differs from the wanted state. Registry failures are logged and never reported to the
 * caller.
 */
#include "PreferencesModel.h"

#include "ZRMXAppConstants.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRQTApplicationInformation.h"

#include "WinRegistry.h"

ZRMX_LOG_CHANNEL("PreferencesModel");

namespace
{

// The key whose values Windows starts at the user's login.
constexpr const char16_t* kRunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace

PreferencesModel::PreferencesModel()
{
    // The settings are read first so that applyAutostart sees the stored flag; it runs even when
    // reading failed, with whatever mSettings then holds.
    mLoaded = ZRMXManager::GetZRMXManager()->GetApplicationSettings(mSettings).Succeeded();
    applyAutostart(mSettings.GetOpenAutomatically());
}

void PreferencesModel::reload()
{
    // Unlike the constructor, this leaves the registry untouched; the next openAutomatically call
    // brings it back in line.
    mLoaded = ZRMXManager::GetZRMXManager()->GetApplicationSettings(mSettings).Succeeded();
}

bool PreferencesModel::checkForUpdates() const
{
    return mSettings.GetCheckForUpdates();
}

void PreferencesModel::setCheckForUpdates(bool check)
{
    mSettings.SetCheckForUpdates(check);
}

bool PreferencesModel::openAutomatically()
{
    // Each read also repairs the registry, so a value that was removed or added from outside is
    // restored to match the flag.
    const bool open = mSettings.GetOpenAutomatically();
    applyAutostart(open);
    return open;
}

void PreferencesModel::setOpenAutomatically(bool open)
{
    // An unchanged flag costs no registry access.
    if (open == mSettings.GetOpenAutomatically())
        return;
    // The flag is stored even when the registry write fails, since applyAutostart reports nothing
    // back.
    applyAutostart(open);
    mSettings.SetOpenAutomatically(open);
}

QString PreferencesModel::softwareVersionText() const
{
    return ZRMXCoreCodeHelper::instance()->getFormattedSoftwareVersion();
}

// For "C:\Program Files\Tool\tool.exe" this gives the path in double quotes, one blank, then the
// background switch.
QString PreferencesModel::autostartCommand(const std::string& executablePath)
{
    // Quoted, so that a path with blanks stays one program name.
    return QStringLiteral("\"") + QString::fromStdString(executablePath) + QStringLiteral("\" ") +
           QString::fromStdString(kZRMXSwitchRunInBackground);
}

void PreferencesModel::applyAutostart(bool enable)
{
    // The value is named after the product, converted to UTF-16 for the wide-character registry
    // calls.
    const std::u16string name = QString::fromStdString(kZRMXProductName).toStdU16String();
    HKEY key = nullptr;
    // ERROR_FILE_NOT_FOUND here means the Run key itself is missing for this user.
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
    {
        // Without the key there is no value either.
        if (!enable)
            return;
        // The key is created only on the enabling path, and with the same access rights as the
        // open above.
        status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    }
    if (status != ERROR_SUCCESS)
    {
        ZRMX_ERR("PreferencesModel::applyAutostart", "could not open the Run key (error %ld)",
                 static_cast<long>(status));
        return;
    }

    DWORD size = 0;
    // Asking only for the size, with no data buffer, tests whether the value exists;
    // ERROR_FILE_NOT_FOUND counts as absent and any other error stops the call.
    status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &size);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    {
        ZRMX_ERR("PreferencesModel::applyAutostart", "could not read the Run value (error %ld)",
                 static_cast<long>(status));
        RegCloseKey(key);
        return;
    }
    const bool present = status == ERROR_SUCCESS;
    // When the existing state already matches, nothing is written, so a present value keeps its
    // old command.
    if (present != enable)
    {
        if (enable)
        {
            const std::u16string command =
                autostartCommand(ZRQTApplicationInformation::executablePath()).toStdU16String();
            // The data of a string value ends with its terminator.
            status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(char16_t)));
        }
        else
        {
            status = RegDeleteValueW(key, name.c_str());
        }
        if (status != ERROR_SUCCESS)
            ZRMX_ERR("PreferencesModel::applyAutostart", "could not %s the Run value (error %ld)",
                     enable ? "write" : "remove", static_cast<long>(status));
    }
    // Reached on every path after a successful open or create, so the handle is closed exactly
    // once.
    RegCloseKey(key);
}
