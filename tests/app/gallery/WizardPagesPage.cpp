// The page "wizard-page <name>": one first-start wizard page on a white
// overlay over the program's main window, with the header and body fonts
// the wizard gives it. Names: welcome, route-audio (with the animated
// highlight beside its sound-settings link); without a name both are shown.

#include "GalleryPage.h"

#include "MainWindow.h"
#include "ZRMXFirstStartRouteAudioPage.h"
#include "ZRMXFirstStartWelcomePage.h"
#include "ZRMXOverlayView.h"
#include "ZRMXStyle.h"
#include "ZRMXWizardHighlightAnimation.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace
{

QWidget* PageWindow(const QString& name, int x, int y)
{
    auto* window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(1100, 560);
    auto* overlay = new ZRMXOverlayView(window);
    overlay->setGeometry(0, 0, window->width(), window->height());
    overlay->setStyleSheet(ZRMXStyle::overlayStyleSheet());
    auto* layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(0, 48, 0, 0);

    if (name == QLatin1String("welcome"))
    {
        auto* page = new ZRMXFirstStartWelcomePage;
        layout->addWidget(page);
        overlay->setHeaderFont(page->labelHeader());
        overlay->setBodyFont(page->labelMessage());
    }
    else
    {
        auto* page = new ZRMXFirstStartRouteAudioPage;
        layout->addWidget(page);
        overlay->setHeaderFont(page->labelHeader());
        overlay->setBodyFont(page->labelMessage());
        auto* highlight = new ZRMXWizardHighlightAnimation(
            overlay, QSize(32, 32), QStringLiteral(":/images/wizard-highlight-rgb255255255-48.gif"));
        QObject::connect(overlay, &QObject::destroyed, [highlight] { delete highlight; });
        // Placed once the layout has put the link in place.
        QLabel* link = page->labelSoundSettings();
        QTimer::singleShot(0, link,
                           [highlight, link] {
                               highlight->showHighlight(
                                   link, QPoint(link->width() + 3, (link->height() - highlight->height()) / 2), 0);
                           });
    }
    overlay->showOverlay();
    mixora::gallery::PlaceWindow(window, x, y);
    return window;
}

QWidget* WizardPagesPage(const QStringList& arguments)
{
    if (arguments.isEmpty())
    {
        PageWindow(QStringLiteral("welcome"), 20, 20)->show();
        PageWindow(QStringLiteral("route-audio"), 50, 50)->show();
        return nullptr;
    }
    const QString name = arguments.first();
    if (name == QLatin1String("welcome") || name == QLatin1String("route-audio"))
        return PageWindow(name, 20, 20);
    std::fprintf(stderr, "unknown wizard page \"%s\"; pages: welcome route-audio\n", qPrintable(name));
    auto* label = new QLabel(QStringLiteral("unknown wizard page: ") + name);
    label->resize(400, 60);
    return label;
}

} // namespace

MIXORA_GALLERY_PAGE("wizard-page", WizardPagesPage)
