#include "MainViewModel.h"

#include "MainModel.h"
#include "MainWindow.h"
#include "MicSettingsModel.h"
#include "PreferencesModel.h"
#include "PreferencesViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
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
    mHardwareSettingsReader = std::make_unique<ZRMXTervaneMicHardwareSettingsReader>();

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

    startHardwareSettingsReader(false);
    setUsageChannelList(mMainModel->channelListModel());
    startUsagePing();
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
