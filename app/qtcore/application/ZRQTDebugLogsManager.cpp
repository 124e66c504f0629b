/*
 * Rotates the numbered log files. RotateLogs first checks the name, which only lets letters,
 * digits, '-' and single dots through, so no path separator can enter a file name. It then removes
 * slot 9 and moves each existing file up one slot, from 8 down to 0. Each failed step is logged at
 * debug level and the rotation carries on.
 */
#include "ZRQTDebugLogsManager.h"

#include "ZRMXLog.h"
#include "ZRQTApplicationInformation.h"
#include "ZonFileIo.h"
#include "ZonFileIoUtilities.h"

#include <cctype>

namespace
{

std::string LogFilePath(const std::string& folder, const std::string& name, int digit)
{
    return ZonFileIo_JoinPath(folder, name + std::to_string(digit) + ".log");
}

} // namespace

bool ZRQTDebugLogsManager::isValidLogName(const std::string& logName)
{
    if (logName.empty())
        return false;
    char previous = 0;
    for (char c : logName)
    {
        // A dot right after a dot fails: "app.v2" passes, while "a..b" and "a/b" fail. A leading
        // dot passes.
        const bool valid = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || (c == '.' && previous != '.');
        if (!valid)
            return false;
        previous = c;
    }
    return true;
}

void ZRQTDebugLogsManager::RotateLogs(const std::string& logName)
{
    if (!isValidLogName(logName))
        return;
    const std::string folder = ZRQTApplicationInformation::logsDirectory();
    if (folder.empty())
        return;

    const std::string oldest = LogFilePath(folder, logName, 9);
    if (ZonFileIo_IsFile(oldest) && !ZonFileIo_DeleteFile(oldest))
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRQTDebugLogsManager::RotateLogs", "Failed to delete the old logs file %s",
                           oldest.c_str());

    // Going downwards, 8 is moved to 9 before 7 is moved to 8, so no rename lands on a file that
    // has not been moved yet. Missing slots are skipped.
    for (int n = 8; n >= 0; --n)
    {
        const std::string source = LogFilePath(folder, logName, n);
        if (!ZonFileIo_IsFile(source))
            continue;
        const std::string target = LogFilePath(folder, logName, n + 1);
        if (!ZonFileIo_RenameFile(source, target, true))
            ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRQTDebugLogsManager::RotateLogs",
                               "Failed to rename the old logs file %s to %s", source.c_str(), target.c_str());
    }
}
