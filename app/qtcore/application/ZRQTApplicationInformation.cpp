/*
 * Gives the platform-neutral entry points for the program's folders, executable identity, version
 * and UI language. Each static getter forwards unchanged to the getter of the same name in
 * ZRQTApplicationInformationWin, so caching, folder creation and the empty result on failure are
 * all decided there.
 */
#include "ZRQTApplicationInformation.h"

#include "ZRQTApplicationInformationWin.h"

std::string ZRQTApplicationInformation::appDataDirectory()
{
    return ZRQTApplicationInformationWin::appDataDirectory();
}

std::string ZRQTApplicationInformation::logsDirectory()
{
    return ZRQTApplicationInformationWin::logsDirectory();
}

std::string ZRQTApplicationInformation::translationsDirectory()
{
    return ZRQTApplicationInformationWin::translationsDirectory();
}

std::string ZRQTApplicationInformation::executablePath()
{
    return ZRQTApplicationInformationWin::executablePath();
}

std::string ZRQTApplicationInformation::executableFileName()
{
    return ZRQTApplicationInformationWin::executableFileName();
}

std::string ZRQTApplicationInformation::applicationVersion(bool full)
{
    // full is passed on as given; the Windows getter ignores it.
    return ZRQTApplicationInformationWin::applicationVersion(full);
}

std::string ZRQTApplicationInformation::kernelVersion()
{
    return ZRQTApplicationInformationWin::kernelVersion();
}

std::string ZRQTApplicationInformation::localizedLanguageCode()
{
    return ZRQTApplicationInformationWin::localizedLanguageCode();
}
