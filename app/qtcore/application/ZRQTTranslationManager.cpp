/*
 * Handles the translation set-up. instance hands out the single manager. LoadLocalizations chooses
 * a name (the given language when it is a valid code, else the system locale), installs the
 * program's translation from the translations folder, and then installs Qt's own "qt_"
 * translation. The Qt translator and its install flag are kept across calls, so a later call knows
 * whether the previous translator may be deleted.
 */
#include "ZRQTTranslationManager.h"

#include "ZRMXLog.h"
#include "ZRQTApplicationInformation.h"
#include "ZonFileIo.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

ZRQTTranslationManager* ZRQTTranslationManager::instance()
{
    // Allocated on first call and never deleted, so the pointer stays valid until exit.
    static ZRQTTranslationManager* manager = new ZRQTTranslationManager;
    return manager;
}

bool ZRQTTranslationManager::isValidLanguageCode(const std::string& language)
{
    // The pattern is anchored, so the whole text must match: "pt_BR" passes, while "../de" and
    // "de/x" fail. It is compiled once.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})*")));
    return pattern.match(QString::fromStdString(language)).hasMatch();
}

void ZRQTTranslationManager::LoadLocalizations(const std::string& language)
{
    // The language comes from the settings file: anything but a language
    // code (a path, for instance) would name another file.
    const QString name = !language.empty() && isValidLanguageCode(language) ? QString::fromStdString(language)
                                                                            : QLocale::system().name();
    const QByteArray nameUtf8 = name.toUtf8();

    const QString folder =
        QString::fromStdString(ZonFileIo_ToSystemPath(ZRQTApplicationInformation::translationsDirectory()));
    auto* translator = new QTranslator;
    // An empty folder means the executable path could not be read, and the program's load is then
    // skipped.
    if (!folder.isEmpty() && translator->load(name, folder))
    {
        QCoreApplication::installTranslator(translator);
    }
    else
    {
        delete translator;
        // English is the built-in text, so a missing English file is not logged.
        if (name != QLatin1String("en"))
            ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRQTTranslationManager::LoadLocalizations",
                               "Could not load the '%s' localization", nameUtf8.constData());
    }

    // An installed translator stays with the application; one that never
    // loaded is dropped when the next load replaces it.
    if (!mQtTranslatorInstalled)
        delete mQtTranslator;
    // A new translator is made on every call; a previous one that was installed stays installed
    // next to it.
    mQtTranslator = new QTranslator;
    // Looked up in Qt's own translations folder, e.g. "qt_de_DE" for the name "de_DE".
    mQtTranslatorInstalled =
        mQtTranslator->load(QStringLiteral("qt_") + name, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    if (mQtTranslatorInstalled)
        QCoreApplication::installTranslator(mQtTranslator);
    else
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "ZRQTTranslationManager::LoadLocalizations",
                           "Could not load the Qt '%s' localization", nameUtf8.constData());
}
