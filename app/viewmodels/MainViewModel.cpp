/*
 * Creates the main view model lazily, as one object that is never deleted, through instance(). Its
 * private constructor creates the main window, records the hardware reader interval and starts the
 * usage ping. openWindow and showMainWindow bring that window forward and do nothing while it is
 * null.
 */
#include "MainViewModel.h"

#include "MainWindow.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"

ZRMX_LOG_CHANNEL("MainViewModel");

MainViewModel* MainViewModel::instance()
{
    static MainViewModel* viewModel = new MainViewModel;
    return viewModel;
}

MainViewModel::MainViewModel()
{
    mMainWindow = new MainWindow;
    // Starts with the fast interval of 0.2 s.
    startHardwareSettingsReader(false);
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
    // Unlike showMainWindow, showNormal also restores a minimised or maximised window.
    mMainWindow->showNormal();
    mMainWindow->raise();
    mMainWindow->activateWindow();
}

void MainViewModel::showMainWindow()
{
    if (mMainWindow == nullptr)
        return;
    if (mMainWindow->isHidden())
        mMainWindow->show();
    mMainWindow->raise();
    mMainWindow->activateWindow();
}

void MainViewModel::showPreferences() {}

void MainViewModel::hidePreferences() {}

void MainViewModel::startHardwareSettingsReader(bool slow)
{
    // Only the interval is stored and logged here, and hardwareSettingsReaderInterval reports it.
    mReaderInterval = slow ? 1.0 : 0.2;
    ZRMX_INF("MainViewModel::startHardwareSettingsReader", "starting hardware reader with interval %.2lfs",
             mReaderInterval);
}

void MainViewModel::saveSettings()
{
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    (void)manager;
}
