/*
 * Provides the shared helper object and turns version strings into the displayed form. instance
 * creates the object on first call and never deletes it; the two formatted getters feed either the
 * running program's version or the stored remote version through formatVersion, which logs and
 * returns the text unchanged when it is not four dot-separated parts.
 */
#include "ZRMXCoreCodeHelper.h"

#include "ZRMXLog.h"

#include <QCoreApplication>
#include <QStringList>

ZRMXCoreCodeHelper* ZRMXCoreCodeHelper::instance()
{
    // A function-local static is initialised once, even with concurrent first calls.
    static ZRMXCoreCodeHelper* const sInstance = new ZRMXCoreCodeHelper();
    return sInstance;
}

QString ZRMXCoreCodeHelper::formatVersion(const QString& version, const char* functionName)
{
    // Empty parts are kept, so "1..3.4" still counts as four parts.
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, functionName, "Invalid version number for Windows %s",
                           version.toUtf8().constData());
        return version;
    }
    const int lastDot = version.lastIndexOf(QLatin1Char('.'));
    const QString mainPart = parts.at(2) == QLatin1String("0") ? version.left(lastDot - 2) : version.left(lastDot);
    return QStringLiteral("%1 (%2)").arg(mainPart, version.mid(lastDot + 1));
}

QString ZRMXCoreCodeHelper::getFormattedSoftwareVersion() const
{
    return formatVersion(QCoreApplication::applicationVersion(), "ZRMXCoreCodeHelper::getFormattedSoftwareVersion");
}

QString ZRMXCoreCodeHelper::getFormattedRemoteSoftwareVersion() const
{
    return formatVersion(remoteSoftwareVersion, "ZRMXCoreCodeHelper::getFormattedRemoteSoftwareVersion");
}
