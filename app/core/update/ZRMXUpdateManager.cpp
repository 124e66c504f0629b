/*
 * Reacts to the update dialog's status signal. It stores the remote version, raises
 * updateAvailable, and shows a message for manual checks only. It remembers a version the user
 * skipped and quits cleanly once the installer has started. The static members read and write the
 * same values through ZRMXUpdateValues. ZRQTHelpLink::open builds its address with helpLinkUrl.
 */
#include "ZRMXUpdateManager.h"

#include "MainWindow.h"
#include "ZRMXLog.h"
#include "ZRMXMessageBox.h"
#include "ZRMXUpdateValues.h"
#include "ZRQTApplicationInformation.h"
#include "ZRQTSafeConnect.h"
#include "ZRQTUpdateSettings.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

ZRMXUpdateManager* ZRMXUpdateManager::instance()
{
    // Made on first use and never deleted. The dialog is made at the same time, so the main window
    // should exist first.
    static ZRMXUpdateManager* manager = new ZRMXUpdateManager();
    return manager;
}

ZRMXUpdateManager::ZRMXUpdateManager()
{
    mDialog = new ZRMXUpdateDialog(MainWindow::instance());
    // A direct connection means onUpdateStatus runs inside the dialog's emit, before the emit
    // returns.
    const QMetaObject::Connection connection =
        QObject::connect(mDialog, &ZRQTSWUpdateDialog::updateStatus, this,
                         [this](ZRQTSWUpdateDialog::CheckType type, ZRQTSWUpdateDialog::UpdateState state,
                                QVariant extra) { onUpdateStatus(type, state, extra); },
                         Qt::DirectConnection);
    // A failed connection is only logged, and status changes then go unhandled.
    if (!connection)
        ZRQTSafeConnect::LogQString(QStringLiteral("SafeConnection failed"));
}

std::string ZRMXUpdateManager::helpLinkUrl(const std::string& key)
{
    if (key.empty())
        return {};
    // The base URL's trailing slash is stripped, so key "tc_check_for_updates" with language "de"
    // gives "<base>/l/tc_check_for_updates?language=de".
    QString text = ZRQTUpdateSettings::linkServerBaseUrl().toString(QUrl::StripTrailingSlash) +
                   QStringLiteral("/l/") + QString::fromStdString(key);
    const std::string language = ZRQTApplicationInformation::localizedLanguageCode();
    if (!language.empty())
        text += QStringLiteral("?language=") + QString::fromStdString(language);
    return text.toUtf8().toStdString();
}

std::string ZRMXUpdateManager::updateSkipVersion()
{
    return ZRMXUpdateValues::skipVersion();
}

void ZRMXUpdateManager::setUpdateSkipVersion(const std::string& version)
{
    ZRMXUpdateValues::skipVersion() = version;
}

QString ZRMXUpdateManager::remoteSoftwareVersion()
{
    return ZRMXUpdateValues::remoteVersion();
}

QString ZRMXUpdateManager::formattedSoftwareVersion()
{
    return ZRMXUpdateValues::formattedRunningVersion();
}

void ZRMXUpdateManager::onUpdateStatus(ZRQTSWUpdateDialog::CheckType inSoftwareCheckType,
                                       ZRQTSWUpdateDialog::UpdateState inUpdateState, QVariant inExtraInfo)
{
    // Automatic checks stay silent except for updateAvailable, skipping and the installer start.
    const bool manual = inSoftwareCheckType == ZRQTSWUpdateDialog::ManualCheck;
    switch (inUpdateState)
    {
    case ZRQTSWUpdateDialog::UpdateAvailable:
        // Only a string in the extra value replaces the stored remote version.
        if (inExtraInfo.type() == QVariant::String)
            ZRMXUpdateValues::setRemoteVersion(inExtraInfo.toString());
        emit updateAvailable(inSoftwareCheckType);
        break;
    case ZRQTSWUpdateDialog::UpToDate:
        if (inExtraInfo.type() == QVariant::String)
            ZRMXUpdateValues::setRemoteVersion(inExtraInfo.toString());
        if (manual)
            ZRMXMessageBox::showMessageBox(nullptr, tr("You're up to date!"),
                                           tr("Mixora %1 is the latest version.")
                                               .arg(ZRMXUpdateValues::formattedRunningVersion()),
                                           tr("OK"), QString(), false, QString(), nullptr, false,
                                           ZRMXMessageBox::Information, false);
        break;
    case ZRQTSWUpdateDialog::VersionSkipped:
        break;
    case ZRQTSWUpdateDialog::CheckFailed:
    case ZRQTSWUpdateDialog::InstallFailed:
        // The extra value holds a network error code here. A cancelled request shows nothing.
        if (manual && inExtraInfo.toInt() != QNetworkReply::OperationCanceledError)
        {
            const int answer = ZRMXMessageBox::showMessageBox(
                nullptr, tr("Update Error!"),
                tr("An error occurred while checking for software update.\nPlease try again later."),
                tr("Download Manually"), tr("Cancel"), false, QString(), nullptr, false, ZRMXMessageBox::Critical,
                false);
            // A Yes answer opens the help link for downloading manually.
            if (answer == QMessageBox::Yes)
                ZRQTHelpLink::open("tc_check_for_updates");
        }
        break;
    case ZRQTSWUpdateDialog::UserSkipped:
        // The skipped version comes from the extra value as UTF-8. shouldUpdate later compares
        // against it.
        ZRMXUpdateValues::skipVersion() = inExtraInfo.toString().toUtf8().toStdString();
        break;
    case ZRQTSWUpdateDialog::InstallerStarted:
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRMXUpdateManager::onUpdateStatus",
                           "Quitting application for software update.");
        // With no main window, the installer start is only logged.
        if (MainWindow* window = MainWindow::instance())
            window->CleanlyQuitApplication();
        break;
    }
}

namespace ZRQTHelpLink
{
void open(const std::string& key)
{
    // An empty key opens nothing.
    if (key.empty())
        return;
    QDesktopServices::openUrl(
        QUrl(QString::fromStdString(ZRMXUpdateManager::helpLinkUrl(key)), QUrl::TolerantMode));
}
} // namespace ZRQTHelpLink
