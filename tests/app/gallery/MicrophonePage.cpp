// The page "microphone": the microphone settings panel in its popover below
// the microphone strip's name button, filled as the program fills it for
// each microphone model: the second model with its sample rates, the third
// with its directional pattern and LED colour, and the first as the
// first-start wizard shows it (no firmware update offered).
//
//   MixoraGallery microphone [model2|model3|wizard]   one of them alone

#include "GalleryPage.h"

#include "MicSettingsView.h"
#include "ZRMXPopoverView.h"
#include "ZRMXStyle.h"
#include "ZRQTLevelmeterHStereo.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

namespace
{

struct MicrophoneShown
{
    const char* key;
    const char* customName;
    const char* defaultName;
    int gain;
    int volume;
    int ratioMicPc;
    bool lowcut;
    bool clipguard;
    const char* firmware;
    int model;
    bool firmwareOffered;
    double leftLevel;
    double rightLevel;
};

const MicrophoneShown kMicrophones[] = {
    {"model2", "Studio Mic", "Tessel 2", 70, 80, 35, true, false, "1.0.2", 2, true, 0.62, 0.58},
    {"model3", "", "Tessel 3", 55, 65, 100, false, true, "1.1.0", 3, true, 0.35, 0.31},
    {"wizard", "Tessel", "Tessel", 50, 50, 50, false, false, "1.0.2", 1, false, 0.0, 0.0},
};

// Fills the panel as the view model does for the microphone.
void FillPanel(MicSettingsView* panel, const MicrophoneShown& shown)
{
    panel->createUi();
    if (shown.model == 2)
        panel->setSupportedSampleRates({44100, 48000, 88200, 96000});
    panel->setName(QString::fromUtf8(shown.customName));
    panel->setDefaultName(QString::fromUtf8(shown.defaultName));
    panel->setGain(shown.gain);
    panel->setVolume(shown.volume);
    panel->setRatioMicPc(shown.ratioMicPc);
    panel->setLowcut(shown.lowcut);
    panel->setClipguard(shown.clipguard);
    panel->setFirmwareVersion(QString::fromUtf8(shown.firmware));
    if (!shown.firmwareOffered)
        panel->removeFirmwareUpdateButton();
    if (shown.model != 3)
    {
        panel->removeDirectionalPatternControls();
        panel->removeLedColorControls();
    }
    else
    {
        panel->setDirectionalPattern(50);
    }
    if (shown.model == 2)
        panel->setSampleRate(48000);
    else
        panel->removeSampleRateControls();
    panel->levelmeter()->setDecayAnimationDuration(0);
    panel->levelmeter()->setLeftLevel(shown.leftLevel);
    panel->levelmeter()->setRightLevel(shown.rightLevel);
}

QWidget* MicrophonePage(const QStringList& arguments)
{
    std::vector<const MicrophoneShown*> shown;
    for (const MicrophoneShown& microphone : kMicrophones)
        if (arguments.isEmpty() || arguments.contains(QLatin1String(microphone.key)))
            shown.push_back(&microphone);

    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Microphone settings"));
    window->setObjectName(QStringLiteral("centralWidget"));
    window->setStyleSheet(ZRMXStyle::mainWindowStyleSheet());
    window->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    for (const MicrophoneShown* microphone : shown)
    {
        // The microphone strip's name button is the popover's anchor.
        auto* column = new QVBoxLayout;
        auto* anchor = new QPushButton(
            QString::fromUtf8(*microphone->customName != '\0' ? microphone->customName : microphone->defaultName),
            window);
        anchor->setFixedSize(143, 32);
        column->addWidget(anchor, 0, Qt::AlignHCenter);
        column->addStretch(1);
        layout->addLayout(column, 1);

        auto* popover = new ZRMXPopoverView(window);
        auto* panel = new MicSettingsView(nullptr);
        popover->setContentWidget(panel);
        popover->setDirection(1);
        FillPanel(panel, *microphone);
        QTimer::singleShot(300, window, [popover, anchor] { popover->showAt(anchor); });
    }

    window->resize(static_cast<int>(shown.size()) * 420 + 32, 780);
    mixora::gallery::PlaceWindow(window, 0, 0);
    return window;
}

// One microphone type's panel: "mic-panel 1" (or 2, 3); without a type, all.
QWidget* MicPanelPage(const QStringList& arguments)
{
    QStringList keys;
    for (const MicrophoneShown& microphone : kMicrophones)
        if (arguments.isEmpty() || arguments.contains(QString::number(microphone.model)))
            keys << QLatin1String(microphone.key);
    return MicrophonePage(keys);
}

} // namespace

MIXORA_GALLERY_PAGE("microphone", MicrophonePage)
MIXORA_GALLERY_PAGE("mic-panel", MicPanelPage)
