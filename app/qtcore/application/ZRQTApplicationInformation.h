#pragma once

// The program's folders and identity as UTF-8 strings in the program's path
// form. Each getter forwards to the Windows part (ZRQTApplicationInformationWin).
// GUI thread, or the program entry's thread before the Qt application
// exists; the folder getters return an empty string when a folder cannot be
// named or created.

#include <string>

class ZRQTApplicationInformation
{
public:
    // The roaming application data folder, the maker folder "Tervane" and
    // the executable's name without extension and blanks ("My Mixer.exe"
    // gives "MyMixer"), each created when missing; computed on every call.
    static std::string appDataDirectory();
    // appDataDirectory joined with "logs", created when missing.
    static std::string logsDirectory();
    // The executable's folder joined with "Translations" (not created).
    static std::string translationsDirectory();
    // The running executable's full path, read once and then kept.
    static std::string executablePath();
    static std::string executableFileName();
    // The program's version text, the same for both forms.
    static std::string applicationVersion(bool full);
    static std::string kernelVersion();
    // The UI language of the installed translation: the translation of
    // "LOCALIZED_LANGUAGE_CODE" in the context "ZRQTApplicationInformation",
    // "en" when no installed translation has it.
    static std::string localizedLanguageCode();
};
