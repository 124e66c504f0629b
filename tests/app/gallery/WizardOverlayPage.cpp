// The page "wizard-overlay <page>": the first-start wizard overlay over the
// program's main window (with stand-in strips under it), shown by the
// overlay presenter as the main view model shows it, and walked to a step
// as the wizard walks it (through step 1, where the page dots appear).
// Pages: welcome (step 0), route-audio (step 5, the dots on the third page
// and the highlight beside the sound-settings link), step <n> (any step 0 to
// 5); without a page welcome and route-audio are shown side by side. The
// strip pages are filled as the wizard fills them: the monitor-mix strip
// names its output, the add-first-channel list offers its free slots and the
// all-channels list shows a few channels.

#include "GalleryMainWindow.h"
#include "GalleryPage.h"

#include "InputMixerView.h"
#include "MainWindow.h"
#include "OutputView.h"
#include "ZRMXChannelListView.h"
#include "ZRMXFirstStartAddFirstChannelPage.h"
#include "ZRMXFirstStartAllChannelsPage.h"
#include "ZRMXFirstStartSelectOutputPage.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXOutputSelector.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXStyle.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTSVGIconDescription.h"

#include <QHBoxLayout>
#include <QLabel>
#include <cstdio>

namespace
{

void FillWizardOutput(OutputView* output)
{
    ZRMX_Settings::ZRMXOutputSelector headphones;
    headphones.SetName("Microphone headphones");
    output->setOutputSelector(headphones);
    output->setVolume(70);
    output->levelmeterWidget()->setDecayAnimationDuration(0);
    output->levelmeterWidget()->setLeftLevel(0.6);
    output->levelmeterWidget()->setRightLevel(0.5);
    output->monitorSwitched(MonitorOutputTypeLocalMix);
}

void AddWizardChannel(ZRMXChannelListView* list, int id, const char* name, const char* iconFile, const QColor& color,
                      int gain, double level)
{
    InputMixerView* strip = list->addChannel(false);
    strip->setModelId(id);
    strip->setLocalGain(gain);
    strip->setStreamGain(gain);
    strip->setLinked(true);
    strip->setAvailable(true);
    strip->setName(QLatin1String(name));
    strip->setInputIconVisible(true);
    ZRQTSVGIconDescription icon{QString::fromLatin1(iconFile)};
    ZRMXStyle::channelIconColors(icon);
    strip->setInputIcon(icon, color);
    strip->levelmeter()->setDecayAnimationDuration(0);
    strip->levelmeter()->setLeftLevel(level);
    strip->levelmeter()->setRightLevel(level * 0.8);
}

} // namespace

namespace mixora::gallery
{

void FillWizardPages(ZRMXFirstStartWizardOverlayView* wizard)
{
    FillWizardOutput(wizard->selectOutputPage()->localOutputView());
    FillWizardOutput(wizard->addFirstChannelPage()->localOutputView());
    FillWizardOutput(wizard->allChannelsPage()->localOutputView());
    wizard->addFirstChannelPage()->channelListView()->reset();
    ZRMXChannelListView* all = wizard->allChannelsPage()->channelListView();
    all->reset();
    AddWizardChannel(all, 1, "Microphone", "inputs-mic.svg", ZRMXStyle::channelColorBlue(), 80, 0.7);
    AddWizardChannel(all, 2, "System", "inputs-system.svg", ZRMXStyle::channelColorIndigo(), 100, 0.5);
    AddWizardChannel(all, 3, "Music", "inputs-music.svg", ZRMXStyle::channelColorMagenta(), 35, 0.9);
    AddWizardChannel(all, 4, "Game", "inputs-game.svg", ZRMXStyle::channelColorRed(), 70, 0.6);
}

void WalkWizardToStep(ZRMXFirstStartWizardOverlayView* wizard, int step)
{
    for (int walked = 1; walked <= step; ++walked)
        wizard->setStep(walked);
}

int WizardStepArgument(const QStringList& arguments, QWidget*& unknownStep)
{
    bool isNumber = arguments.isEmpty();
    const int step = arguments.isEmpty() ? 0 : arguments.first().toInt(&isNumber);
    if (isNumber && step >= 0 && step <= 5)
        return step;
    std::fprintf(stderr, "unknown wizard step \"%s\"; steps: 0 to 5\n", qPrintable(arguments.join(QLatin1Char(' '))));
    auto* label = new QLabel(QStringLiteral("unknown wizard step: ") + arguments.join(QLatin1Char(' ')));
    label->resize(400, 60);
    unknownStep = label;
    return -1;
}

} // namespace mixora::gallery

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
    mixora::gallery::FillWizardPages(wizard);
    mixora::gallery::WalkWizardToStep(wizard, step);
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
