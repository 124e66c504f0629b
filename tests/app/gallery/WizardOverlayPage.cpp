// The page "wizard-overlay <page>": the first-start wizard overlay over the
// program's main window (with stand-in strips under it), shown by the
// overlay presenter as the main view model shows it, and walked to a step
// as the wizard walks it (through step 1, where the page dots appear).
// Pages: welcome (step 0), route-audio (step 5, the dots on the third page
// and the highlight beside the sound-settings link), step <n> (any step 0 to
// 5); without a page welcome and route-audio are shown side by side.

#include "GalleryPage.h"

#include "MainWindow.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXOverlayPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <cstdio>

namespace
{

constexpr int kWizardWindowWidth = 1100;
constexpr int kWizardWindowHeight = 560;

// Dark strip-sized panels, so that a gap in the white page would show.
void AddWizardStandInContent(MainWindow* window)
{
    auto* central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setStyleSheet(QStringLiteral("QWidget#centralWidget { background: #111111 }"
                                          "QLabel { color: #e6e6e6; background: #292929; border-radius: 4px }"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(16, 16, 16, 16);
    for (const char* name : {"Mic", "System", "Music", "Browser", "Game", "Monitor Mix", "Stream Mix"})
    {
        auto* strip = new QLabel(QString::fromLatin1(name), central);
        strip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        strip->setMargin(8);
        row->addWidget(strip);
    }
    window->setCentralWidget(central);
}

QWidget* WizardWindow(int step, int x, int y)
{
    auto* window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    AddWizardStandInContent(window);
    window->resize(kWizardWindowWidth, kWizardWindowHeight);
    // The presenter lives as long as the window.
    auto* presenter = new ZRMXOverlayPresenter(window, nullptr);
    QObject::connect(window, &QObject::destroyed,
                     [presenter]
                     {
                         presenter->currentOverlay.clear();
                         delete presenter;
                     });
    ZRMXFirstStartWizardOverlayView* wizard = presenter->showFirstStartWizardOverlay();
    for (int walked = 1; walked <= step; ++walked)
        wizard->setStep(walked);
    mixora::gallery::PlaceWindow(window, x, y);
    return window;
}

QWidget* WizardOverlayPage(const QStringList& arguments)
{
    if (arguments.isEmpty())
    {
        WizardWindow(0, 10, 10)->show();
        WizardWindow(5, 40, 230)->show();
        return nullptr;
    }
    const QString name = arguments.first();
    if (name == QLatin1String("welcome"))
        return WizardWindow(0, 20, 20);
    if (name == QLatin1String("route-audio"))
        return WizardWindow(5, 20, 20);
    bool isNumber = false;
    const int step = arguments.value(1).toInt(&isNumber);
    if (name == QLatin1String("step") && isNumber && step >= 0 && step <= 5)
        return WizardWindow(step, 20, 20);
    std::fprintf(stderr, "unknown wizard overlay page \"%s\"; pages: welcome route-audio step <0..5>\n",
                 qPrintable(arguments.join(QLatin1Char(' '))));
    auto* label = new QLabel(QStringLiteral("unknown wizard overlay page: ") + arguments.join(QLatin1Char(' ')));
    label->resize(400, 60);
    return label;
}

} // namespace

MIXORA_GALLERY_PAGE("wizard-overlay", WizardOverlayPage)
