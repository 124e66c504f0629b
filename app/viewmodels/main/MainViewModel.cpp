#include "MainViewModel.h"

#include <QAbstractButton>

#include "MainModel.h"
#include "MainWindow.h"
#include "MicSettingsModel.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "PreferencesModel.h"
#include "PreferencesViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXStreamMixHelpViewModel.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRQTSafeConnect.h"
#include "ZonDispatchQueue.h"

ZRMX_LOG_CHANNEL("MainViewModel");

MainViewModel* MainViewModel::instance()
{
    static MainViewModel* viewModel = new MainViewModel;
    return viewModel;
}

MainViewModel::MainViewModel()
{
    mMainModel = std::make_unique<MainModel>();
    mHardwareSettingsReader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();

    // The values several windows share start from the stored application
    // settings; saveSettings writes them back.
    ZRMX_Settings::ZRMXApplicationSettings applicationSettings;
    if (ZRMXManager::GetZRMXManager()->GetApplicationSettings(applicationSettings).Succeeded())
        loadSharedValues(applicationSettings);

    mMainWindow = new MainWindow;
    mPreferencesViewModel = std::make_unique<PreferencesViewModel>(mMainModel->preferencesModel());
    armUpdateChecksWhenWindowReady();

    ZRMXMixerConfigurationService* service = ZRMXMixerConfigurationService::instance();
    service->reloadOutputs();
    service->saveConfiguration();
    service->configureMixer(ZRMXManager::MixerLayout);
    ZRMXAppHelpers::mainDispatchQueue().Dispatch(
        [] { ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout); });
    mMainModel->loadSettings(false);
    createWindowViewModels();

    startHardwareSettingsReader(false);
    setUsageChannelList(mMainModel->channelListModel());
    startUsagePing();
}

void MainViewModel::createWindowViewModels()
{
    MainWindow* window = mMainWindow;
    mChannelListViewModel = std::make_shared<ZRMXChannelListViewModel>(mMainModel->channelListModel(),
                                                                       window->channelList(), mHardwareSettingsReader);
    mChannelListViewModel->rebuildChannels(true);
    mLocalOutputViewModel =
        std::make_shared<OutputViewModel>(mMainModel->localOutputModel(), window->localMixOutputView());
    mStreamOutputViewModel =
        std::make_shared<OutputViewModel>(mMainModel->streamOutputModel(), window->streamMixOutputView());
    mChannelListViewModel->createAlertService(mLocalOutputViewModel, window);
    mLocalMixOutputSelectionViewModel = std::make_shared<ZRMXLocalMixOutputSelectionViewModel>(window);
    mStreamMixHelpViewModel = std::make_shared<ZRMXStreamMixHelpViewModel>(window);

    ZRQTSafeConnect::connect(window, &MainWindow::openPreferencesClicked, this, &MainViewModel::showPreferences);
    ZRQTSafeConnect::connect(window, &MainWindow::openSoundSettingsClicked, this,
                             [] { ZRMXEngineHelpers::openAppVolumeSettings(); });
    ZRQTSafeConnect::connect(window->localMixOutputView(), &OutputView::devicePopoverButtonClicked, this,
                             [this](QAbstractButton* anchor)
                             {
                                 if (anchor != nullptr)
                                     mLocalMixOutputSelectionViewModel->showPopover(anchor);
                             });
    ZRQTSafeConnect::connect(window->streamMixOutputView(), &OutputView::devicePopoverButtonClicked, this,
                             [this](QAbstractButton* anchor)
                             {
                                 if (anchor != nullptr)
                                     mStreamMixHelpViewModel->showPopover(anchor);
                             });
    for (OutputView* strip : {window->localMixOutputView(), window->streamMixOutputView()})
        ZRQTSafeConnect::connect(strip, &OutputView::outputTypeListenedToChanged, this, &MainViewModel::setOutputType);
    ZRQTSafeConnect::connect(window, &MainWindow::mainWindowClosed, this,
                             [this]
                             {
                                 saveSettings();
                                 mChannelListViewModel->closePopovers();
                                 mLocalMixOutputSelectionViewModel->closePopover();
                             });

    window->setListenedOutputType(static_cast<MonitorOutputType>(mMainModel->monitorMixerType()));
    mLocalMixOutputSelectionViewModel->setSelectedOutput(mLocalOutputViewModel->output());
}

void MainViewModel::setOutputType(MonitorOutputType type)
{
    mMainModel->setMonitorMixerType(static_cast<int>(type));
    if (mMainWindow != nullptr)
        mMainWindow->setListenedOutputType(type);
}

MainViewModel::~MainViewModel()
{
    stopUsagePing();
}

void MainViewModel::openWindow()
{
    if (mMainWindow == nullptr)
    {
        ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::openWindow",
                           "Could not open main window because of missing reference");
        return;
    }
    mMainWindow->showNormal();
    mMainWindow->raise();
    mMainWindow->activateWindow();
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::openWindow", "Main window opened and raised");
}

void MainViewModel::showMainWindow()
{
    if (mMainWindow == nullptr)
        return;
    if (mMainWindow->isHidden())
        mMainWindow->show();
    // A minimized window comes back in its former size.
    if (mMainWindow->isMinimized())
        mMainWindow->setWindowState((mMainWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    mMainWindow->raise();
    mMainWindow->activateWindow();
    ZRMX_LOG_NOCHANNEL(ZON_LOG_DBG, "MainViewModel::showMainWindow", "Main window shown");
}

void MainViewModel::showPreferences()
{
    if (mPreferencesViewModel)
        mPreferencesViewModel->showPreferencesDialog(mMainWindow);
}

void MainViewModel::hidePreferences()
{
    if (mPreferencesViewModel)
        mPreferencesViewModel->hidePreferencesDialog();
}

void MainViewModel::startHardwareSettingsReader(bool slow)
{
    mReaderInterval = slow ? 1.0 : 0.2;
    if (mHardwareSettingsReader)
        mHardwareSettingsReader->startReader(static_cast<float>(mReaderInterval));
    ZRMX_INF("MainViewModel::startHardwareSettingsReader", "starting hardware reader with interval %.2lfs",
             mReaderInterval);
}

void MainViewModel::saveSettings()
{
    ZRMXMixerConfigurationService::instance()->saveConfiguration();

    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    ZRMX_Settings::ZRMXMicrophoneSettings microphoneSettings;
    ZRMX_Settings::ZRMXApplicationSettings applicationSettings;
    manager->GetMicrophoneSettings(microphoneSettings);
    manager->GetApplicationSettings(applicationSettings);
    if (mMainModel)
    {
        const auto channels = mMainModel->channelListModel();
        if (channels && channels->micSettingsModel())
            microphoneSettings = channels->micSettingsModel()->settings();
        if (const auto preferences = mMainModel->preferencesModel())
            applicationSettings = preferences->settings();
    }
    storeSharedValues(applicationSettings);
    const ZRAVResult result = manager->SetAndSaveSettings(std::move(microphoneSettings), applicationSettings);
    if (result.Failed())
        ZRMX_ERR("MainViewModel::saveSettings", "could not save the settings: %d", result.GetResultCode());
}
