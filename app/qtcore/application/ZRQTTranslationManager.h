#pragma once

// Installs the program's translation and Qt's own translation at start-up.
// A process-wide singleton, made on first use and never destroyed. GUI
// thread.

#include <QObject>
#include <string>

class QTranslator;

class ZRQTTranslationManager : public QObject
{
    Q_OBJECT
public:
    static ZRQTTranslationManager* instance();

    // Loads the translation named by the language ("de_DE" tries de_DE.qm,
    // then de.qm) from the translations folder, and Qt's "qt_" translation
    // of it; an empty language, or one that is not a language code, stands
    // for the system locale. A failed load leaves the built-in English texts
    // and is only logged.
    void LoadLocalizations(const std::string& language);

    // True for a language code such as "de", "pt_BR" or "zh-Hant-TW": two or
    // three letters, then parts of 2 to 8 letters or digits after '_' or
    // '-'. Only such a code becomes a translation file name.
    static bool isValidLanguageCode(const std::string& language);

private:
    ZRQTTranslationManager() = default;

    QTranslator* mQtTranslator = nullptr;
    bool mQtTranslatorInstalled = false;
};
