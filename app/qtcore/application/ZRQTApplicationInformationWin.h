#pragma once

// The Windows part of ZRQTApplicationInformation: the same getters over the
// shell and loader functions.

#include <string>

class ZRQTApplicationInformationWin
{
public:
    static std::string appDataDirectory();
    // The application data folder joined with the name, created when create
    // is set and it is missing; empty when that fails.
    static std::string appDataSubdirectory(const std::string& folderName, bool create);
    static std::string logsDirectory();
    static std::string translationsDirectory();
    static std::string executablePath();
    static std::string executableFileName();
    static std::string applicationVersion(bool full);
    static std::string kernelVersion();
    static std::string localizedLanguageCode();
};
