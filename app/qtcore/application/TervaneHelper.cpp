/*
 * Chooses how the process scales for high-DPI screens before the application object exists. It
 * also builds image file paths, using an "@2x" name for high resolution.
 */
#include "TervaneHelper.h"

#include "WinGdi.h"
#include "ZRMXLog.h"

#include <QCoreApplication>
#include <QString>
#include <QWidget>

ZRMX_LOG_CHANNEL("TervaneHelper");

namespace TervaneHelper
{

void setupHighDpiScaling()
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    // The ratio is physical over logical desktop width. For example, 3840 / 1920 gives 2.0.
    double ratio = 0.0;
    if (HDC screen = GetDC(nullptr))
    {
        const int logicalWidth = GetDeviceCaps(screen, HORZRES);
        const int physicalWidth = GetDeviceCaps(screen, DESKTOPHORZRES);
        ReleaseDC(nullptr, screen);
        if (logicalWidth > 0)
            ratio = static_cast<double>(physicalWidth) / static_cast<double>(logicalWidth);
    }
    // A ratio below 2, or 0 when the screen could not be read, makes the process DPI-unaware and
    // sets no factors.
    if (!(ratio >= 2.0))
    {
        SetProcessDpiAwareness(PROCESS_DPI_UNAWARE);
        return;
    }

    const int monitors = GetSystemMetrics(SM_CMONITORS);
    // Up to six significant digits: 2.0 gives "2" and 2.5 gives "2.5".
    const QString factor = QString::number(ratio, 'g', 6);
    QString factors;
    // Every monitor gets the same factor, so two monitors give "2;2".
    for (int i = 0; i < monitors; ++i)
    {
        if (i > 0)
            factors += QLatin1Char(';');
        factors += factor;
    }
    // Qt reads this variable when it creates its screens, so this must run before the application
    // object is made.
    qputenv("QT_SCREEN_SCALE_FACTORS", factors.toUtf8());
}

std::string imageFilePath(const std::string& name, const std::string& directory, const std::string& extension)
{
    return directory + "/" + name + "." + extension;
}

std::string imageFilePathForScale(const std::string& name, const std::string& directory,
                                  const std::string& extension, bool highResolution)
{
    if (!highResolution)
        return imageFilePath(name, directory, extension);
    return directory + "/" + name + "@2x." + extension;
}

std::string imageFilePathForWidget(const QWidget* widget, const std::string& name, const std::string& directory,
                                   const std::string& extension)
{
    if (widget == nullptr)
        return std::string();
    // A null widget gives an empty path. Any ratio above 1 picks the "@2x" file.
    return imageFilePathForScale(name, directory, extension, widget->devicePixelRatio() > 1);
}

std::pair<std::string, std::string> splitFileName(const std::string& fileName)
{
    // The last dot splits the name, so "a.b.png" gives {"a.b", "png"}. No dot gives two empty
    // strings.
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return {};
    return {fileName.substr(0, dot), fileName.substr(dot + 1)};
}

} // namespace TervaneHelper
