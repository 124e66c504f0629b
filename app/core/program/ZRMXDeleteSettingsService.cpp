/*
 * Serves the uninstall run: a dialog asks whether to keep the settings, and a No answer copies the
 * log folder and the settings file into a Backup folder of the application data folder before
 * removing each original.
 */
#include "ZRMXDeleteSettingsService.h"

#include "ZRMXLog.h"
#include "ZRMXMessageBox.h"
#include "ZRQTApplicationInformation.h"
#include "ZonFileIo.h"
#include "ZonFileIoUtilities.h"

#include <QMessageBox>

ZRMX_LOG_CHANNEL("ZRMXDeleteSettingsService");

ZRMXDeleteSettingsService* ZRMXDeleteSettingsService::instance()
{
    // Made once on the first call and never deleted; every later call gets the same object.
    static ZRMXDeleteSettingsService* service = new ZRMXDeleteSettingsService;
    return service;
}

void ZRMXDeleteSettingsService::run()
{
    const int answer = ZRMXMessageBox::showMessageBox(
        nullptr, tr("Settings"), tr("Do you want to keep Mixora settings?"), tr("Keep Settings"),
        tr("Delete Settings"), false, QString(), nullptr, false, ZRMXMessageBox::Question, true);
    // Any answer other than QMessageBox::No leaves every file in place.
    if (answer == QMessageBox::No)
        moveSettingsToBackup();
}

void ZRMXDeleteSettingsService::moveSettingsToBackup()
{
    const std::string appData = ZRQTApplicationInformation::appDataDirectory();
    const std::string backup = ZonFileIo_JoinPath(appData, "Backup");
    const std::string logs = ZRQTApplicationInformation::logsDirectory();
    const std::string settings = ZonFileIo_JoinPath(appData, "Settings.json");

    // Made before both copies so that each has a target folder.
    ZonFileIo_CreateDirectory(backup, true);
    if (ZonFileIo_CopyDirectory(logs, ZonFileIo_JoinPath(backup, ZonFileIo_GetFileName(logs))))
        ZonFileIo_RemoveDirectory(logs, true);
    if (ZonFileIo_CopyFile(settings, ZonFileIo_JoinPath(backup, "Settings.json")))
        ZonFileIo_DeleteFile(settings);
}
