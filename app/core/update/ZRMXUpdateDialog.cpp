/*
 * Fills in the product-specific parts of the library's update dialog. It supplies the offer text,
 * the update-check address, the trusted download base and a skip-version test in front of the base
 * decision. It also checks the downloaded installer's signer against expected values.
 */
#include "ZRMXUpdateDialog.h"

#include "ZRMXLog.h"
#include "ZRMXUpdateValues.h"
#include "ZRQTCodesignHelper.h"
#include "ZRQTUpdateSettings.h"

ZRMXUpdateDialog::ZRMXUpdateDialog(QWidget* parent) : ZRQTSWUpdateDialog(parent) {}

QString ZRMXUpdateDialog::description(int displayState)
{
    // There is no offer text while downloading.
    if (displayState == Downloading)
        return QString();
    // For example, remote 1.1.3.2092 gives "Mixora 1.1.3 (2092) is now available - you have …".
    return tr("%1 %2 is now available - you have %3.\nWould you like to install it now?")
        .arg(QStringLiteral("Mixora"), ZRMXUpdateValues::formatVersion(QString::fromStdString(remoteVersion())),
             ZRMXUpdateValues::formattedRunningVersion());
}

QUrl ZRMXUpdateDialog::updateCheckUrl()
{
    return ZRQTUpdateSettings::serverUrl(ZRQTUpdateSettings::updateServerBaseUrl(),
                                         QStringLiteral(MIXORA_UPDATE_CHECK_PATH));
}

QUrl ZRMXUpdateDialog::trustedDownloadBase()
{
    return ZRQTUpdateSettings::updateServerBaseUrl();
}

// The stored skip version is compared as an exact string. Any other version is left to the base
// class.
ZRQTSWUpdateDialog::UpdateState ZRMXUpdateDialog::shouldUpdate(const std::string& remoteVersion)
{
    if (remoteVersion == ZRMXUpdateValues::skipVersion())
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXUpdateDialog::shouldUpdate", "skip this version: %s",
                           remoteVersion.c_str());
        return VersionSkipped;
    }
    return ZRQTSWUpdateDialog::shouldUpdate(remoteVersion);
}

bool ZRMXUpdateDialog::verifyInstaller(const std::string& installerPath)
{
    ZRQTCodesignIdentity identity;
    identity.modulus = ZRQTUpdateSettings::expectedSignerModulus();
    identity.organization = ZRQTUpdateSettings::expectedSignerOrganization();
    identity.issuerKeyHash = ZRQTUpdateSettings::expectedIssuerKeyHash();
    ZRQTCodesignHelper helper(identity);
    // Returns whether the installer matches the modulus, organization and issuer key hash from the
    // update settings.
    return helper.matchPkgToHardcode(installerPath);
}
