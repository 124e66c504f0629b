// The page "overlay <kind>": one of the status overlays over the program's
// main window as the main view model fills it on the simulated machine
// (the window of the page "main-window"), shown by the overlay presenter as
// the program shows it: the window's controls disabled, the overlay over
// the window's whole area with the overlay style sheet. Kinds: loading,
// no-microphone, firmware-update, broken-mic, wizard-finished; without a
// kind each overlay replaces the one before over the window, the loading
// overlay last.

#include "GalleryMainWindow.h"
#include "GalleryPage.h"

#include "MainWindow.h"
#include "ZRMXOverlayPresenter.h"

#include <QLabel>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace
{

using ShowOverlay = std::function<void(ZRMXOverlayPresenter&)>;

const std::vector<std::pair<QString, ShowOverlay>>& OverlayKinds()
{
    static const std::vector<std::pair<QString, ShowOverlay>> kinds = {
        {QStringLiteral("no-microphone"), [](ZRMXOverlayPresenter& p) { p.showNoMicrophoneOverlay(); }},
        {QStringLiteral("firmware-update"), [](ZRMXOverlayPresenter& p) { p.showFirmwareUpdateOverlay(); }},
        {QStringLiteral("broken-mic"), [](ZRMXOverlayPresenter& p) { p.showBrokenMicOverlay(); }},
        {QStringLiteral("wizard-finished"), [](ZRMXOverlayPresenter& p) { p.showWizardFinishedOverlay(); }},
        {QStringLiteral("loading"), [](ZRMXOverlayPresenter& p) { p.showLoadingOverlay(); }},
    };
    return kinds;
}

// The window with its controls disabled, as they are under every overlay.
MainWindow* WindowForOverlay()
{
    MainWindow* window = mixora::gallery::FilledMainWindow();
    if (window == nullptr)
        return nullptr;
    mixora::gallery::MainWindowOverlayPresenter().removeOverlay();
    window->enableControls(false);
    mixora::gallery::PlaceWindow(window, 20, 20);
    return window;
}

QWidget* OverlaysPage(const QStringList& arguments)
{
    ZRMXOverlayPresenter& presenter = mixora::gallery::MainWindowOverlayPresenter();
    if (arguments.isEmpty())
    {
        MainWindow* window = WindowForOverlay();
        if (window == nullptr)
            return nullptr;
        for (const auto& kind : OverlayKinds())
            kind.second(presenter);
        return window;
    }
    for (const auto& kind : OverlayKinds())
        if (kind.first == arguments.first())
        {
            MainWindow* window = WindowForOverlay();
            if (window == nullptr)
                return nullptr;
            kind.second(presenter);
            return window;
        }

    std::fprintf(stderr, "unknown overlay \"%s\"; kinds:", qPrintable(arguments.first()));
    for (const auto& kind : OverlayKinds())
        std::fprintf(stderr, " %s", qPrintable(kind.first));
    std::fprintf(stderr, "\n");
    auto* label = new QLabel(QStringLiteral("unknown overlay: ") + arguments.first());
    label->resize(400, 60);
    return label;
}

} // namespace

MIXORA_GALLERY_PAGE("overlay", OverlaysPage)
