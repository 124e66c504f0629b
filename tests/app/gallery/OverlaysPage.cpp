// The page "overlay <kind>": one of the status overlays over the program's
// main window, placed as the overlay presenter places it (the window's whole
// area, the overlay style sheet). Kinds: loading, no-microphone,
// firmware-update, broken-mic, wizard-finished; without a kind every overlay
// is shown, each over a window of its own.

#include "GalleryPage.h"

#include "MainWindow.h"
#include "ZRMXBrokenMicOverlayView.h"
#include "ZRMXFirmwareUpdateOverlayView.h"
#include "ZRMXLoadingOverlayView.h"
#include "ZRMXNoMicrophoneOverlayView.h"
#include "ZRMXStyle.h"
#include "ZRMXWizardFinishedOverlayView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace
{

// The main window's size.
constexpr int kWindowWidth = 930;
constexpr int kWindowHeight = 515;

// Until the window has its strips: a dark page with a row of strip-sized
// panels, so that what the translucent overlay leaves visible can be seen.
void AddStandInContent(MainWindow* window)
{
    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setStyleSheet(QStringLiteral("QWidget#centralWidget { background: #111111 }"
                                          "QLabel { color: #e6e6e6; background: #292929; border-radius: 4px }"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(16, 16, 16, 16);
    for (const char* name : {"Mic", "System", "Music", "Browser", "Voice Chat", "Game", "Monitor Mix", "Stream Mix"})
    {
        auto* strip = new QLabel(QString::fromLatin1(name), central);
        strip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        strip->setMargin(8);
        row->addWidget(strip);
    }
    window->setCentralWidget(central);
}

using OverlayFactory = std::function<ZRMXOverlayView*(QWidget*)>;

const std::vector<std::pair<QString, OverlayFactory>>& Kinds()
{
    static const std::vector<std::pair<QString, OverlayFactory>> kinds = {
        {QStringLiteral("loading"), [](QWidget* host) { return new ZRMXLoadingOverlayView(host); }},
        {QStringLiteral("no-microphone"), [](QWidget* host) { return new ZRMXNoMicrophoneOverlayView(host); }},
        {QStringLiteral("firmware-update"), [](QWidget* host) { return new ZRMXFirmwareUpdateOverlayView(host); }},
        {QStringLiteral("broken-mic"), [](QWidget* host) { return new ZRMXBrokenMicOverlayView(host); }},
        {QStringLiteral("wizard-finished"), [](QWidget* host) { return new ZRMXWizardFinishedOverlayView(host); }},
    };
    return kinds;
}

QWidget* OverlayWindow(const OverlayFactory& factory, int x, int y)
{
    auto* window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    AddStandInContent(window);
    window->resize(kWindowWidth, kWindowHeight);
    ZRMXOverlayView* overlay = factory(window);
    overlay->setGeometry(0, 0, window->width(), window->height());
    overlay->setStyleSheet(ZRMXStyle::overlayStyleSheet());
    overlay->showOverlay();
    mixora::gallery::PlaceWindow(window, x, y);
    return window;
}

QWidget* OverlaysPage(const QStringList& arguments)
{
    if (arguments.isEmpty())
    {
        int offset = 0;
        for (const auto& kind : Kinds())
        {
            OverlayWindow(kind.second, 20 + offset, 20 + offset)->show();
            offset += 30;
        }
        return nullptr;
    }
    for (const auto& kind : Kinds())
        if (kind.first == arguments.first())
            return OverlayWindow(kind.second, 20, 20);

    std::fprintf(stderr, "unknown overlay \"%s\"; kinds:", qPrintable(arguments.first()));
    for (const auto& kind : Kinds())
        std::fprintf(stderr, " %s", qPrintable(kind.first));
    std::fprintf(stderr, "\n");
    auto* label = new QLabel(QStringLiteral("unknown overlay: ") + arguments.first());
    label->resize(400, 60);
    return label;
}

} // namespace

MIXORA_GALLERY_PAGE("overlay", OverlaysPage)
