// The page "main-window": the program's main window as the main view model
// fills it on the simulated machine, with a microphone connected and the
// full settings file of the engine tests loaded: the row of channel strips
// under "INPUTS", the monitor-mix strip above the stream-mix strip under
// "OUTPUTS". "MixoraGallery main-window disabled" shows it with its controls
// disabled, as it is under an overlay; "main-window old-windows" on a
// Windows build without the system's app-volume page (no sound-settings
// button). "main-window <popover>" opens one of the window's popovers once
// it is shown, as a click on its button opens it: "microphone-popover" (the
// microphone strip's name button), "input-popover" (the second strip's),
// "add-input-popover" (the first free slot's add button; the last channel
// goes when the row is full), "monitor-mix-popover" and "stream-mix-popover"
// (the output strips' device buttons); "centred" places the window in the
// middle of the screen, as the program's first show does.

#include "GalleryMainWindow.h"
#include "GalleryPage.h"

#include "InputMixerView.h"
#include "MainViewModel.h"
#include "MainWindow.h"
#include "OutputView.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXPopoverButton.h"
#include "ZRQTSVGIconButton.h"

#include "SimDesktop.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "WinUser.h"

#include "../../engine/device/support/UsbAudioDriverTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace
{

// The machine with one microphone and the settings folder that holds the
// full settings file; the engine started on it and its mixers configured.
bool StartSimulatedMachine()
{
    using namespace mixora;
    sim::ResetMachine();
    sim::LoadDefaultScenario();
    test::UsbAudioDriverControl& driver = test::MachineDriver();
    if (!driver.Loaded())
        return false;
    sim::RegisterUsbAudioDriver(MIXORA_USB_AUDIO_DRIVER);
    driver.MXDRV_Reset();

    static QTemporaryDir* folder = new QTemporaryDir;
    const QString file = folder->path() + QStringLiteral("/Tervane/Mixora/Settings.json");
    if (!folder->isValid() || !QDir(folder->path()).mkpath(QStringLiteral("Tervane/Mixora")) ||
        !QFile::copy(QStringLiteral(MIXORA_SOURCE_DIR "/tests/engine/product/settings/data/SettingsFull.json"), file))
        return false;
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sim::SetRoamingAppDataFolder(folder->path().toStdString());

    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    if (!engine->Init("").Succeeded())
        return false;
    engine->EnableDeviceNotification(true);
    driver.Add(110);
    MixoraPumpMessages();
    if (!engine->IsMicrophoneConnected() || !engine->LoadSettings().Succeeded())
        return false;
    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    service->loadConfiguration();
    service->setLocalOutput(engine->GetMainMicrophoneOutput(), true);
    return service->configureMixer(ZRMXManager::MixerLayout).Succeeded();
}

// The button that opens the named popover of the window, or null.
QAbstractButton* PopoverButton(MainWindow* window, const QStringList& arguments)
{
    const QList<InputMixerView*>& strips = window->channelList()->channelViews();
    if (arguments.contains(QStringLiteral("microphone-popover")) && !strips.isEmpty())
        return strips.first()->nameButton();
    if (arguments.contains(QStringLiteral("input-popover")) && strips.size() > 1)
        return strips[1]->nameButton();
    if (arguments.contains(QStringLiteral("add-input-popover")) && !strips.isEmpty())
    {
        // A full row gets a free slot: its last channel goes.
        if (window->channelList()->placeholders().isEmpty())
            MainViewModel::instance()->channelListViewModel()->removeChannel(strips.last()->modelId(), false);
        if (window->channelList()->placeholders().isEmpty())
            return nullptr;
        // The slot scrolled into view; its add button answers while the
        // slot is highlighted (hovered).
        ZRMXInputPlaceholderView* slot = window->channelList()->placeholders().first();
        QCoreApplication::processEvents();
        window->channelList()->ensureWidgetVisible(slot);
        slot->setHighlighted(true);
        return slot->addButton();
    }
    if (arguments.contains(QStringLiteral("monitor-mix-popover")))
        return window->localMixOutputView()->devicePopoverButton()->nameButton();
    if (arguments.contains(QStringLiteral("stream-mix-popover")))
        return window->streamMixOutputView()->devicePopoverButton()->nameButton();
    return nullptr;
}

QWidget* MainWindowPage(const QStringList& arguments)
{
    MainWindow* window = mixora::gallery::FilledMainWindow(arguments.contains(QStringLiteral("old-windows")));
    if (window == nullptr)
        return nullptr;
    mixora::gallery::MainWindowOverlayPresenter().removeOverlay();
    if (arguments.contains(QStringLiteral("disabled")))
        window->enableControls(false);
    if (arguments.contains(QStringLiteral("centred")) && window->screen() != nullptr)
    {
        const QRect screen = window->screen()->availableGeometry();
        mixora::gallery::PlaceWindow(window, screen.x() + (screen.width() - window->width()) / 2,
                                     screen.y() + (screen.height() - window->height()) / 2);
    }
    else
    {
        mixora::gallery::PlaceWindow(window, 40, 40);
    }
    QTimer::singleShot(300, window,
                       [window, arguments]
                       {
                           if (QAbstractButton* button = PopoverButton(window, arguments))
                               button->click();
                       });
    return window;
}

} // namespace

namespace mixora::gallery
{

namespace
{
bool started = false;
bool failed = false;
} // namespace

MainWindow* FilledMainWindow(bool oldWindows)
{
    if (failed)
        return nullptr;
    if (!started)
    {
        started = true;
        if (oldWindows)
            sim::SetWindowsBuildNumber(17763);
        if (!StartSimulatedMachine())
        {
            failed = true;
            std::fprintf(stderr, "main window: the simulated machine did not start\n");
            return nullptr;
        }
        MainViewModel::instance()->channelListViewModel()->rebuildChannels(true);
    }
    return MainViewModel::instance()->mainWindow();
}

bool IsFilledMainWindow(const QWidget* widget)
{
    return started && !failed && widget != nullptr && widget == MainViewModel::instance()->mainWindow();
}

ZRMXOverlayPresenter& MainWindowOverlayPresenter()
{
    // Lives as long as the process, like the window it covers.
    static ZRMXOverlayPresenter* presenter = new ZRMXOverlayPresenter(FilledMainWindow(), nullptr);
    return *presenter;
}

} // namespace mixora::gallery

MIXORA_GALLERY_PAGE("main-window", MainWindowPage)
