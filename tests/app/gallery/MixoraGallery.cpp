// The gallery: shows the program's controls and views one page at a time,
// for looking at them (scripts/screenshot.sh) and for a smoke test.
//
//   MixoraGallery <page> [arguments...]   shows the page until closed
//   MixoraGallery --list                  prints the page names
//   MixoraGallery --check                 builds and shows every page once
//                                         (exit 0 when all of them built)

#include "GalleryMainWindow.h"
#include "GalleryPage.h"

#include "ZRMXStyle.h"
#include "ZRMXViewResources.h"
#include "ZRQTResources.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace mixora::gallery
{

std::map<std::string, PageFunction>& Pages()
{
    static std::map<std::string, PageFunction> pages;
    return pages;
}

void PlaceWindow(QWidget* window, int x, int y)
{
    if (window != nullptr)
        window->move(x, y);
}

} // namespace mixora::gallery

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: MixoraGallery <page> [arguments...] | --list | --check\npages:");
    for (const auto& page : mixora::gallery::Pages())
        std::fprintf(stderr, " %s", page.first.c_str());
    std::fprintf(stderr, "\n");
    return 2;
}

void ShowPage(QWidget* window)
{
    if (window != nullptr && !window->isVisible())
        window->show();
}

// Builds and shows every page, lets the events run, then closes its windows
// (the filled main window, which lives as long as the program, is hidden).
int CheckAllPages()
{
    int failures = 0;
    for (const auto& page : mixora::gallery::Pages())
    {
        QWidget* window = page.second(QStringList());
        ShowPage(window);
        QCoreApplication::processEvents();
        const QWidgetList shown = QApplication::topLevelWidgets();
        bool anyVisible = false;
        for (QWidget* widget : shown)
            anyVisible = anyVisible || widget->isVisible();
        if (!anyVisible)
        {
            std::fprintf(stderr, "page %s showed no window\n", page.first.c_str());
            ++failures;
        }
        for (QWidget* widget : shown)
            if (mixora::gallery::IsFilledMainWindow(widget))
                widget->hide();
            else if (widget->isWindow() && widget->parentWidget() == nullptr)
                widget->deleteLater();
        QCoreApplication::processEvents();
        std::printf("page %s: shown\n", page.first.c_str());
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ZRQTLoadLibraryResources();
    ZRMXLoadViewResources();
    ZRMXStyle::installFonts();

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return Usage();
    if (arguments.first() == QLatin1String("--list"))
    {
        for (const auto& page : mixora::gallery::Pages())
            std::printf("%s\n", page.first.c_str());
        return 0;
    }
    if (arguments.first() == QLatin1String("--check"))
        return CheckAllPages();

    const auto found = mixora::gallery::Pages().find(arguments.first().toStdString());
    if (found == mixora::gallery::Pages().end())
        return Usage();
    ShowPage(found->second(arguments.mid(1)));
    return application.exec();
}
