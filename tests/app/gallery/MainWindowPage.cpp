// The page "main-window": the program's main window as the main view model
// fills it on the simulated machine, with a microphone connected and the
// full settings file of the engine tests loaded: the row of channel strips
// under "INPUTS", the monitor-mix strip above the stream-mix strip under
// "OUTPUTS". "MixoraGallery main-window disabled" shows it with its controls
// disabled, as it is under an overlay; "main-window old-windows" on a
// Windows build without the system's app-volume page (no sound-settings
// button).

#include "GalleryMainWindow.h"
#include "GalleryPage.h"

#include "MainViewModel.h"
#include "MainWindow.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXOverlayPresenter.h"

#include "SimDesktop.h"
#include "SimMachine.h"
#include "SimScenario.h"
#include "SimSystem.h"
#include "SimUsbAudio.h"
#include "WinUser.h"

#include "../../engine/device/support/UsbAudioDriverTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

QWidget* MainWindowPage(const QStringList& arguments)
{
    MainWindow* window = mixora::gallery::FilledMainWindow(arguments.contains(QStringLiteral("old-windows")));
    if (window == nullptr)
        return nullptr;
    mixora::gallery::MainWindowOverlayPresenter().removeOverlay();
    if (arguments.contains(QStringLiteral("disabled")))
        window->enableControls(false);
    mixora::gallery::PlaceWindow(window, 40, 40);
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
