// The page "wizard <step>": the first-start wizard as a first start shows
// it on the simulated machine (a microphone connected, no settings file):
// the overlay over the main window, driven by the wizard's real view model
// over the real models, and walked to the step (0 to 5) the way a user walks
// it: NEXT, an output chosen for the monitor mix (the machine's first render
// device), NEXT, a channel added from the first free slot, NEXT. Without a
// step the wizard stays on its welcome page. "wizard 3 add-popover" opens
// the add-input popover of the channel page's first free slot, as a click
// on its add button opens it.

#include "GalleryMainWindow.h"
#include "GalleryPage.h"

#include "InputMixerModel.h"
#include "MainModel.h"
#include "MainWindow.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXFirstStartWizardViewModel.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRQTSVGIconButton.h"

#include "SimDevices.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "WinUser.h"

#include "../../engine/device/support/UsbAudioDriverTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace
{

// The machine with one microphone and an empty settings folder; the engine
// started on it with the layout it made for a first start, its mixers
// configured.
bool StartFirstStartMachine()
{
    using namespace mixora;
    sim::ResetMachine();
    sim::LoadDefaultScenario();
    test::UsbAudioDriverControl& driver = test::MachineDriver();
    if (!driver.Loaded())
    {
        std::fprintf(stderr, "wizard: the driver stand-in did not load\n");
        return false;
    }
    sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
    driver.MXDRV_Reset();
    static QTemporaryDir* folder = new QTemporaryDir;
    if (!folder->isValid())
        return false;
    sim::SetRoamingAppDataFolder(folder->path().toStdString());

    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    if (!engine->Init("").Succeeded())
        return false;
    engine->EnableDeviceNotification(true);
    const uint32_t device = driver.Add(110);
    MixoraPumpMessages();
    // The machine announces the microphone again, so that the engine takes
    // the model now on the bus.
    std::string usbId;
    for (const std::string& id : sim::DeviceIds())
        if (id.find("\\MX0000001") != std::string::npos)
            usbId = id;
    driver.MXDRV_UnplugDevice(device);
    sim::UnplugDevice(usbId);
    MixoraPumpMessages();
    driver.MXDRV_PlugDevice(device);
    sim::PlugDevice(usbId);
    MixoraPumpMessages();
    return engine->IsMicrophoneConnected() && engine->LoadSettings().Succeeded() &&
           engine->GetNoSettingsFileAvailable();
}

// What the page keeps alive for as long as its window lives.
struct WizardGallery
{
    std::unique_ptr<MainModel> model;
    std::unique_ptr<ZRMXOverlayPresenter> presenter;
    std::shared_ptr<ZRMXFirstStartWizardViewModel> wizard;
};

// The first render device of the machine: the output the walk chooses.
ZRMX_Settings::ZRMXOutputSelector FirstRenderDevice()
{
    for (const ZRMX_Settings::ZRMXOutputSelector& output :
         ZRMXManager::GetZRMXManager()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            return output;
    return ZRMX_Settings::ZRMXOutputSelector();
}

// An input that no channel of the model uses yet.
ZRMX_Settings::ZRMXInputSelector FreeInput(const ZRMXChannelListModel& channels)
{
    for (const ZRMX_Settings::ZRMXInputSelector& input : ZRMXEngineHelpers::availableInputs())
    {
        bool used = false;
        for (const auto& inputModel : channels.inputModels())
            used = used || inputModel->inputSelector() == input;
        if (!used)
            return input;
    }
    return ZRMX_Settings::ZRMXInputSelector();
}

void WalkTo(int step, ZRMXFirstStartWizardOverlayView* overlay, ZRMXFirstStartWizardViewModel& wizard,
            ZRMXChannelListModel& channels)
{
    if (step >= 1)
        emit overlay->clickedNext();
    if (step >= 2)
        wizard.localMixOutputSelectionViewModel()->selectOutput(FirstRenderDevice());
    if (step >= 3)
        emit overlay->clickedNext();
    if (step >= 4)
    {
        // The channel a user adds from the first free slot.
        channels.addInput(FreeInput(channels));
        wizard.channelListViewModel()->rebuildChannels(false);
        emit wizard.channelListViewModel()->addedChannelFromUI();
    }
    if (step >= 5)
        emit overlay->clickedNext();
}

QWidget* WizardPage(const QStringList& arguments)
{
    QWidget* unknownStep = nullptr;
    const int step = mixora::gallery::WizardStepArgument(arguments, unknownStep);
    if (step < 0)
        return unknownStep;
    if (!StartFirstStartMachine())
    {
        std::fprintf(stderr, "wizard: the simulated machine did not start\n");
        return nullptr;
    }
    auto* gallery = new WizardGallery;
    gallery->model = std::make_unique<MainModel>();
    gallery->model->loadSettings(true);
    ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout);
    gallery->model->channelListModel()->rebuild();

    auto* window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(1100, 600);
    gallery->presenter = std::make_unique<ZRMXOverlayPresenter>(window, nullptr);
    QObject::connect(window, &QObject::destroyed,
                     [gallery]
                     {
                         gallery->wizard.reset();
                         gallery->presenter->currentOverlay.clear();
                         delete gallery;
                     });
    ZRMXFirstStartWizardOverlayView* overlay = gallery->presenter->showFirstStartWizardOverlay();
    gallery->wizard = std::make_shared<ZRMXFirstStartWizardViewModel>();
    gallery->wizard->setup(gallery->model->firstStartWizardModel(), overlay,
                           std::make_shared<ZRMXTervaneMicHardwareSettingsReader>());
    WalkTo(step, overlay, *gallery->wizard, *gallery->model->channelListModel());
    mixora::gallery::PlaceWindow(window, 20, 20);
    if (arguments.contains(QStringLiteral("add-popover")))
        QTimer::singleShot(300, window,
                           [overlay]
                           {
                               ZRMXChannelListView* list = overlay->currentChannelListView();
                               if (list == nullptr || list->placeholders().isEmpty())
                                   return;
                               // The add button answers while its slot is
                               // highlighted (hovered).
                               ZRMXInputPlaceholderView* slot = list->placeholders().first();
                               list->ensureWidgetVisible(slot);
                               slot->setHighlighted(true);
                               slot->addButton()->click();
                           });
    return window;
}

} // namespace

MIXORA_GALLERY_PAGE("wizard", WizardPage)
