/*
 * The application's single main view model, made on the first instance() call. Its constructor
 * builds the main model and window, then the sub view models, then the signal wiring. After that
 * come the device observers, the hardware reader, the double-monitoring service for output and
 * balance changes, and finally the control server, for which this object is the data source.
 * Engine device notifications arrive on engine threads and are handed to the GUI thread before any
 * state is touched. Window closing saves the settings, and a reset from the preferences reloads
 * the mixer configuration and rebuilds the outputs and channels.
 */
#include "MainViewModel.h"

#include <QAbstractButton>
#include <QTimer>

#include "InputMixerViewModel.h"
#include "MainModel.h"
#include "MainWindow.h"
#include "MicSettingsModel.h"
#include "MicSettingsViewModel.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "PreferencesModel.h"
#include "PreferencesViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXApplicationSettings.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXConstants.h"
#include "ZRMXDoubleMonitoringAlertService.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMessageBox.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXStreamMixHelpViewModel.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "ZRQTSafeConnect.h"

ZRMX_LOG_CHANNEL("MainViewModel");

namespace
{
// Read only by startControlServer during the constructor, so setControlServerPortRange takes
// effect only when called before the first instance().
int s_controlServerFirstPort = ZRMXWebsocketServer::kDefaultFirstPort;
int s_controlServerLastPort = ZRMXWebsocketServer::kDefaultLastPort;
} // namespace

MainViewModel* MainViewModel::instance()
{
    // A function-local static: made once, on the first call, and the same pointer is returned on
    // every later call.
    static MainViewModel* viewModel = new MainViewModel;
    return viewModel;
}

void MainViewModel::setControlServerPortRange(int firstPort, int lastPort)
{
    s_controlServerFirstPort = firstPort;
    s_controlServerLastPort = lastPort;
}

int MainViewModel::controlServerFirstPort()
{
    return s_controlServerFirstPort;
}

int MainViewModel::controlServerLastPort()
{
    return s_controlServerLastPort;
}

// The overlay presenter starts without a host, because the window it attaches to is made a few
// lines later.
MainViewModel::MainViewModel() : ZRMXWebSocketDatasourceBase(nullptr), mOverlayPresenter(nullptr, this)
{
    mUpdateTimer = new QTimer(this);

    mMainModel = std::make_shared<MainModel>();
    mMainWindow = std::make_shared<MainWindow>();
    mOverlayPresenter.host = mMainWindow.get();

    // Sub objects first: connectSignals dereferences the channel list, output selection, stream
    // help and preferences view models that createSubObjects makes.
    createSubObjects();
    connectSignals();

    mMainWindow->setListenedOutputType(static_cast<MonitorOutputType>(mMainModel->monitorMixerType()));
    // The output list starts by marking the output the local mix already plays to.
    mLocalMixOutputSelectionViewModel->setSelectedOutput(mLocalOutputViewModel->output());

    attachDeviceObservers();
    startHardwareSettingsReader(false);

    queueStartupRetry();

    startUsagePing();

    // Made after every object it holds weakly exists. It handles the monitor-mix output choice and
    // the direct-monitoring balance through the lambdas in connectSignals, which do nothing until
    // it is set here. The microphone channel's unmute uses the channel list's own service from
    // createAlertService.
    if (mMainWindow)
        mDoubleMonitoringAlertService = std::make_shared<ZRMXDoubleMonitoringAlertService>(
            mChannelListViewModel, mLocalOutputViewModel, mLocalMixOutputSelectionViewModel, mMainWindow.get());

    startControlServer();
}

void MainViewModel::createSubObjects()
{
    MainWindow* window = mMainWindow.get();
    mHardwareSettingsReader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
    mChannelListViewModel = std::make_shared<ZRMXChannelListViewModel>(mMainModel->channelListModel(),
                                                                       window->channelList(), mHardwareSettingsReader);
    // The channels are built with the model re-read from the mixer configuration, before the
    // output view models exist.
    mChannelListViewModel->rebuildChannels(true);
    // createAlertService needs the local output view model, so the output view models must come
    // before that call.
    createOutputViewModels();
    if (window != nullptr)
        mChannelListViewModel->createAlertService(mLocalOutputViewModel, window);
    mPreferencesViewModel = std::make_shared<PreferencesViewModel>(mMainModel->preferencesModel());
    mLocalMixOutputSelectionViewModel = std::make_shared<ZRMXLocalMixOutputSelectionViewModel>(window);
    mStreamMixHelpViewModel = std::make_shared<ZRMXStreamMixHelpViewModel>(window);

    // The values several windows share start from the stored application
    // settings; saveSettings writes them back. A failed read leaves the
    // defaults.
    ZRMX_Settings::ZRMXApplicationSettings applicationSettings;
    ZRMXManager::GetZRMXManager()->GetApplicationSettings(applicationSettings);
    loadSharedValues(applicationSettings);
}

void MainViewModel::connectSignals()
{
    MainWindow* window = mMainWindow.get();
    ZRQTSafeConnect::connect(window, &MainWindow::openPreferencesClicked, window, [this] { showPreferences(); });
    ZRQTSafeConnect::connect(window, &MainWindow::openSoundSettingsClicked, window,
                             [] { ZRMXEngineHelpers::openAppVolumeSettings(); });
    // Re-emitted with this main view model as the argument.
    ZRQTSafeConnect::connect(mChannelListViewModel.get(), &ZRMXChannelListViewModel::channelsUpdated,
                             mChannelListViewModel.get(), [this] { emit channelsUpdated(this); });
    ZRQTSafeConnect::connect(mLocalMixOutputSelectionViewModel.get(),
                             &ZRMXLocalMixOutputSelectionViewModel::selectedOutputChanged,
                             mLocalMixOutputSelectionViewModel.get(),
                             [this](const ZRMX_Settings::ZRMXOutputSelector& output)
                             {
                                 // Checked because the service is made only at the end of the
                                 // constructor, after this wiring.
                                 if (mDoubleMonitoringAlertService)
                                     mDoubleMonitoringAlertService->checkHeadphoneMonitoring(output);
                             });
    OutputView* localStrip = window->localMixOutputView();
    OutputView* streamStrip = window->streamMixOutputView();
    ZRQTSafeConnect::connect(localStrip, &OutputView::devicePopoverButtonClicked, localStrip,
                             [this](QAbstractButton* anchor)
                             {
                                 // A click without an anchor widget opens no popover.
                                 if (anchor != nullptr)
                                     mLocalMixOutputSelectionViewModel->showPopover(anchor);
                             });
    ZRQTSafeConnect::connect(streamStrip, &OutputView::devicePopoverButtonClicked, streamStrip,
                             [this](QAbstractButton* anchor)
                             {
                                 if (anchor != nullptr)
                                     mStreamMixHelpViewModel->showPopover(anchor);
                             });
    // Both strips report the listened output to setOutputType, which updates the model, the window
    // and listeners.
    for (OutputView* strip : {localStrip, streamStrip})
        ZRQTSafeConnect::connect(strip, &OutputView::outputTypeListenedToChanged, this, &MainViewModel::setOutputType);
    ZRQTSafeConnect::connect(window, &MainWindow::mainWindowClosed, window,
                             [this]
                             {
                                 // Settings are written first; the popovers are closed afterwards.
                                 saveSettings();
                                 mChannelListViewModel->closePopovers();
                                 mLocalMixOutputSelectionViewModel->closePopover();
                             });
    ZRQTSafeConnect::connect(window, &MainWindow::applicationShouldQuit, window,
                             [] { ZRMXWebsocketServerEventManager::instance()->stop(); });
    ZRQTSafeConnect::connect(mPreferencesViewModel.get(), &PreferencesViewModel::resetRequested,
                             mPreferencesViewModel.get(), [this] { resetSettings(); });

    // The microphone panel of this moment; without one its reactions are
    // not wired.
    const std::shared_ptr<MicSettingsViewModel> microphone = mChannelListViewModel->micSettingsViewModel();
    if (!microphone)
        return;
    MicSettingsViewModel* panel = microphone.get();
    ZRQTSafeConnect::connect(panel, &MicSettingsViewModel::firmwareUpdateStarted, panel,
                             [this] { onFirmwareUpdateStarted(); });
    ZRQTSafeConnect::connect(panel, &MicSettingsViewModel::firmwareUpdateFinished, panel,
                             [this] { firmwareUpdateFinished(); });
    ZRQTSafeConnect::connect(panel, &MicSettingsViewModel::ratioMicPcChangedByUI, panel,
                             [this](int newRatio, int oldRatio)
                             {
                                 if (mDoubleMonitoringAlertService)
                                     mDoubleMonitoringAlertService->checkDirectMonitoring(newRatio, oldRatio);
                                 return 0;
                             });
    ZRQTSafeConnect::connect(panel, &MicSettingsViewModel::sampleRateChangedByUI, panel,
                             [this](int)
                             {
                                 onSampleRateChangedByUI();
                                 return 0;
                             });
    ZRQTSafeConnect::connect(panel, &MicSettingsViewModel::sampleRateChangeFailed, panel,
                             [this](int) { onSampleRateChangeFailed(); });
}

void MainViewModel::attachDeviceObservers()
{
    // Four observers, each bound to one notification kind. Each callback ignores notifications of
    // any other kind.
    const std::pair<KVObserverDelegate*, ZRMXDeviceNotification> observers[] = {
        {&mMicrophoneObserver, ZRMXDeviceNotificationMicrophone},
        {&mEngineObserver, ZRMXDeviceNotificationVirtualDevice},
        {&mInputsObserver, ZRMXDeviceNotificationOtherDevice},
        {&mOutputsObserver, ZRMXDeviceNotificationHost},
    };
    for (const auto& [observer, kind] : observers)
    {
        // Captured as an int so that it compares directly with the pair's integer value.
        const int observedKind = static_cast<int>(kind);
        // Runs on the engine thread that notifies: only the test and the
        // hand-over to the GUI thread happen there.
        observer->SetCallback(
            [this, observedKind](void*, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
            {
                if (pair.key != kZRMXKeyDeviceObserverNotification || static_cast<int>(pair.GetInt()) != observedKind)
                    return;
                // Only the kind crosses to the GUI thread; processDeviceNotification runs there.
                ZRMXAppHelpers::runOnMainThread([this, observedKind] { processDeviceNotification(observedKind); });
            },
            this);
        // The callback is set before attaching, so no notification can arrive at an observer
        // without one.
        ZRMXManager::GetZRMXManager()->AttachDeviceChangeObserver(observer, kind);
    }
}

void MainViewModel::startControlServer()
{
    ZRMXWebsocketServerEventManager* server = ZRMXWebsocketServerEventManager::instance();
    server->init(s_controlServerFirstPort, s_controlServerLastPort);
    server->setDataSource(this);
}

MainViewModel::~MainViewModel()
{
    ZRMXManager* engine = ZRMXManager::GetZRMXManager();
    // All four observers are detached, so the engine stops calling callbacks that capture this
    // object.
    for (KVObserverDelegate* observer : {&mMicrophoneObserver, &mEngineObserver, &mInputsObserver, &mOutputsObserver})
        engine->DetachDeviceChangeObserver(observer);
    stopUsagePing();
}

std::vector<std::shared_ptr<InputMixerViewModel>> MainViewModel::inputMixerViewModels() const
{
    // Empty before the channel list view model exists.
    if (!mChannelListViewModel)
        return {};
    return mChannelListViewModel->channels();
}

std::shared_ptr<MicSettingsViewModel> MainViewModel::micSettingsViewModel() const
{
    if (!mChannelListViewModel)
        return nullptr;
    return mChannelListViewModel->micSettingsViewModel();
}

MonitorOutputType MainViewModel::monitorOutputType() const
{
    // The model stores the type as an int; the cast restores the enum.
    return static_cast<MonitorOutputType>(mMainModel->monitorMixerType());
}

void MainViewModel::setOutputType(MonitorOutputType type)
{
    mMainModel->setMonitorMixerType(static_cast<int>(type));
    if (mMainWindow)
        mMainWindow->setListenedOutputType(type);
    emit outputTypeChanged(type);
}

void MainViewModel::openWindow()
{
    if (!mMainWindow)
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::openWindow",
                           "Could not open main window because of missing reference");
        return;
    }
    // Only raises the window; unlike showMainWindow it does not show a hidden one or refresh the
    // overlays.
    mMainWindow->bringWindowToFront();
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::openWindow", "Main window opened and raised");
}

void MainViewModel::showMainWindow()
{
    if (!mMainWindow)
        return;
    if (!mMainWindow->isVisible())
        mMainWindow->show();
    mMainWindow->bringWindowToFront();
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::showMainWindow", "Main window shown");
    updateOverlaysVisibility();
}

void MainViewModel::showPreferences()
{
    if (mPreferencesViewModel)
        mPreferencesViewModel->showPreferencesDialog(mMainWindow.get());
}

void MainViewModel::hidePreferences()
{
    if (mPreferencesViewModel)
        mPreferencesViewModel->hidePreferencesDialog();
}

void MainViewModel::startHardwareSettingsReader(bool lastWindowClosed)
{
    // Seconds between reads: 1.0 once the last window has closed, 0.2 otherwise.
    mReaderInterval = lastWindowClosed ? 1.0 : 0.2;
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::startHardwareSettingsReader",
                       "starting hardware reader with interval %.2lfs", mReaderInterval);
    if (mHardwareSettingsReader)
        mHardwareSettingsReader->startReader(static_cast<float>(mReaderInterval));
}

void MainViewModel::saveSettings()
{
    // Nothing is saved while the first-start wizard runs, nor when the main, channel list,
    // microphone or preferences model is missing.
    if (mFirstStartWizardRunning || !mMainModel)
        return;
    const std::shared_ptr<ZRMXChannelListModel> channels = mMainModel->channelListModel();
    const std::shared_ptr<MicSettingsModel> microphone = channels ? channels->micSettingsModel() : nullptr;
    const std::shared_ptr<PreferencesModel> preferences = mMainModel->preferencesModel();
    if (!microphone || !preferences)
        return;

    // The mixer configuration is saved first; the microphone and application settings are written
    // together afterwards.
    ZRMXMixerConfigurationService::instance()->saveConfiguration();
    ZRMX_Settings::ZRMXMicrophoneSettings microphoneSettings = microphone->settings();
    ZRMX_Settings::ZRMXApplicationSettings applicationSettings = preferences->settings();
    // The values the windows share are merged into the application settings, matching
    // loadSharedValues at start.
    storeSharedValues(applicationSettings);
    // A failure to write the file is in the engine's log.
    ZRMXManager::GetZRMXManager()->SetAndSaveSettings(std::move(microphoneSettings), applicationSettings);
}

void MainViewModel::resetSettings()
{
    // Only a successful model reset reloads the mixer configuration, recreates the output view
    // models and rebuilds every channel from the reloaded model.
    if (mMainModel && mMainModel->resetSettings())
    {
        ZRMXMixerConfigurationService::instance()->loadConfiguration();
        createOutputViewModels();
        if (mChannelListViewModel)
            mChannelListViewModel->rebuildChannels(true);
        return;
    }
    // The failure box has no parent window and only an OK button.
    ZRMXMessageBox::showMessageBox(nullptr, tr("Reset Failed"),
                                   tr("Failed to restore default settings. Please restart Mixora."), tr("OK"),
                                   QString(), false, QString(), nullptr, false, ZRMXMessageBox::Critical, false);
}
