#include "PreferencesModel.h"

#include "ZRMXAppConstants.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRQTApplicationInformation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

ZRMX_LOG_CHANNEL("PreferencesModel");

namespace
{

// One argument of a desktop entry's command: quoted, with the characters
// that are special inside quotes escaped, "%" doubled for the field codes,
// and then the string-value escapes applied to the whole.
std::string QuotedExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted)
    {
        switch (c)
        {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

} // namespace

PreferencesModel::PreferencesModel()
{
    mLoaded = ZRMXManager::GetZRMXManager()->GetApplicationSettings(mSettings).Succeeded();
    applyAutostart(mSettings.GetOpenAutomatically());
}

void PreferencesModel::reload()
{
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
    const bool open = mSettings.GetOpenAutomatically();
    applyAutostart(open);
    return open;
}

void PreferencesModel::setOpenAutomatically(bool open)
{
    if (open == mSettings.GetOpenAutomatically())
        return;
    applyAutostart(open);
    mSettings.SetOpenAutomatically(open);
}

QString PreferencesModel::softwareVersionText() const
{
    return ZRMXCoreCodeHelper::instance()->getFormattedSoftwareVersion();
}

QString PreferencesModel::autostartFilePath()
{
    QString configHome = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // The base directory specification ignores a relative path.
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart/") + QString::fromStdString(kZRMXProductName) +
           QStringLiteral(".desktop");
}

QString PreferencesModel::autostartCommand(const std::string& executablePath)
{
    return QString::fromStdString(QuotedExecArgument(executablePath) + " " + kZRMXSwitchRunInBackground);
}

void PreferencesModel::applyAutostart(bool enable)
{
    const QString path = autostartFilePath();
    const bool present = QFileInfo::exists(path);
    if (present == enable)
        return;
    if (!enable)
    {
        if (!QFile::remove(path))
            ZRMX_ERR("PreferencesModel::applyAutostart", "could not remove %s", path.toUtf8().constData());
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    {
        ZRMX_ERR("PreferencesModel::applyAutostart", "could not create the folder of %s", path.toUtf8().constData());
        return;
    }
    const QString name = QString::fromStdString(kZRMXProductName);
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name +
                          QStringLiteral("\nExec=") + autostartCommand(ZRQTApplicationInformation::executablePath()) +
                          QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        ZRMX_ERR("PreferencesModel::applyAutostart", "could not write %s", path.toUtf8().constData());
}
