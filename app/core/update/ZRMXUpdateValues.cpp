/*
 * Stores the skip version and the remote version, and formats version strings for display. With
 * ZRMXCoreCodeHelper the values live in that helper. Otherwise they live in a holder that is never
 * freed, and the running version comes from the application object.
 */
#include "ZRMXUpdateValues.h"

#include "ZRQTApplicationInformation.h"

#include <QCoreApplication>
#include <QStringList>

namespace
{

#ifndef MIXORA_HAS_CORE_CODE_HELPER
QString RunningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // An empty application version falls back to the one from ZRQTApplicationInformation.
    return version.isEmpty() ? QString::fromStdString(ZRQTApplicationInformation::applicationVersion(true))
                             : version;
}

struct Holder
{
    std::string skipVersion;
    QString remoteVersion;
};
Holder& Values()
{
    // Allocated once and never deleted, so the values live until the process exits.
    static Holder* holder = new Holder;
    return *holder;
}
#endif

} // namespace

namespace ZRMXUpdateValues
{

#ifdef MIXORA_HAS_CORE_CODE_HELPER
std::string& skipVersion()
{
    return ZRMXCoreCodeHelper::instance()->updateSkipVersion;
}
void setRemoteVersion(const QString& version)
{
    ZRMXCoreCodeHelper::instance()->remoteSoftwareVersion = version;
}
QString remoteVersion()
{
    return ZRMXCoreCodeHelper::instance()->remoteSoftwareVersion;
}
QString formattedRunningVersion()
{
    return ZRMXCoreCodeHelper::instance()->getFormattedSoftwareVersion();
}
QString formattedRemoteVersion()
{
    return ZRMXCoreCodeHelper::instance()->getFormattedRemoteSoftwareVersion();
}
#else
std::string& skipVersion()
{
    return Values().skipVersion;
}
void setRemoteVersion(const QString& version)
{
    Values().remoteVersion = version;
}
QString remoteVersion()
{
    return Values().remoteVersion;
}
QString formattedRunningVersion()
{
    return formatVersion(RunningVersion());
}
QString formattedRemoteVersion()
{
    return formatVersion(Values().remoteVersion);
}
#endif

QString formatVersion(const QString& version)
{
    // Empty parts are kept, so "1..3.4" still counts as four parts.
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return version;
    const int last = version.lastIndexOf(QLatin1Char('.'));
    // "1.1.0.2092" gives "1.1 (2092)": two characters before the last dot, ".0", are cut.
    const QString main = parts.at(2) == QLatin1String("0") ? version.left(last - 2) : version.left(last);
    return QStringLiteral("%1 (%2)").arg(main, version.mid(last + 1));
}

} // namespace ZRMXUpdateValues
