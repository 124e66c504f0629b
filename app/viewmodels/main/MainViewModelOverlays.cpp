// The main view model's overlay decision: which full-window overlay covers
// the main window for the microphone's state (none, in firmware mode, being
// updated, connected but the engine or the models not ready yet), and the
// reactions of the microphone panel that cover it (firmware update, sample
// rate change).

#include "MainViewModel.h"

#include "MainModel.h"
#include "MainWindow.h"
#include "PreferencesViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZonDispatchQueue.h"

#include <QPointer>

#include <chrono>
#include <thread>

ZRMX_LOG_CHANNEL("MainViewModel");

namespace
{

// The driver's virtual device that must be up before the mixer is usable.
constexpr const char* kVirtualMicrophoneDevice = "Mixora Mic In";

} // namespace

void MainViewModel::coverWindow()
{
    if (mPreferencesViewModel)
        mPreferencesViewModel->hidePreferencesDialog();
    if (mChannelListViewModel)
        mChannelListViewModel->closePopovers();
    if (mLocalMixOutputSelectionViewModel)
        mLocalMixOutputSelectionViewModel->closePopover();
    if (MainWindow* window = mainWindow())
        window->enableControls(false);
}

void MainViewModel::updateOverlaysVisibility()
{
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    ZRMX_INF("MainViewModel::updateOverlaysVisibility", "Updating overlay...");
    if (manager->IsMicrophoneConnected())
    {
        ZRMX_INF("MainViewModel::updateOverlaysVisibility", "Updating overlay: microphone connected");
        emit isMicrophoneConnected(true);
        updateLoadingOverlayVisibility();
        return;
    }
    ZRMX_INF("MainViewModel::updateOverlaysVisibility", "Updating overlay: no microphone connected");

    // A running firmware update makes the microphone leave and enumerate
    // again: the update's overlay stays until the update has ended, rather
    // than telling the user that no microphone is connected.
    if (!manager->IsDFUMicrophoneConnected() && !mFirmwareUpdateRunning)
    {
        if (!mOverlayPresenter.isNoMicrophoneOverlay())
        {
            coverWindow();
            mOverlayPresenter.showNoMicrophoneOverlay();
        }
        ZRMX_INF("MainViewModel::updateOverlaysVisibility", "Updating overlay: showing no microphone overlay");
        emit isMicrophoneConnected(false);
        return;
    }

    if (mFirmwareUpdateRunning)
    {
        showFirmwareUpdateOverlay();
        ZRMX_INF("MainViewModel::updateOverlaysVisibility", "Updating overlay: showing firmware update overlay");
        return;
    }
    if (!mOverlayPresenter.isBrokenMicOverlay())
    {
        coverWindow();
        mOverlayPresenter.showBrokenMicOverlay();
    }
    ZRMX_INF("MainViewModel::updateOverlaysVisibility", "Updating overlay: showing broken mic update overlay");
}

void MainViewModel::updateLoadingOverlayVisibility()
{
    if (mOverlayPresenter.isNoMicrophoneOverlay() || mOverlayPresenter.isFirmwareUpdateOverlay() ||
        mOverlayPresenter.isBrokenMicOverlay())
        setupAutoUpdateTimer();
    ZRMX_INF("MainViewModel::updateLoadingOverlayVisibility",
             "Updating overlay: hidden no-microphone and firmware-update overlay");

    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    const bool devicesUp = manager->IsVirtualDeviceInitialized(kVirtualMicrophoneDevice);
    const bool loaded = mMainModel && mMainModel->isLoaded();
    if (devicesUp && loaded)
    {
        ZRMX_INF("MainViewModel::updateLoadingOverlayVisibility",
                 "Updating overlay: virtual devices initialized and main model loaded correctly");
        if (manager->GetNoSettingsFileAvailable())
            showFirstStartWizardOverlay();
        else
            queueLoadingOverlayRemoval();
        return;
    }
    if (!devicesUp)
        ZRMX_INF("MainViewModel::updateLoadingOverlayVisibility", "Updating overlay: virtual devices not initialized");
    if (!loaded)
        ZRMX_INF("MainViewModel::updateLoadingOverlayVisibility", "Updating overlay: main model not loaded correctly");
    showLoadingOverlay();
    ZRMX_INF("MainViewModel::updateLoadingOverlayVisibility", "Updating overlay: showing loading overlay");
}

void MainViewModel::queueLoadingOverlayRemoval()
{
    QPointer<MainViewModel> self(this);
    const int delay = settleDelayMs();
    ZRMXAppHelpers::mainDispatchQueue().Dispatch(
        [self, delay]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ZRMXAppHelpers::runOnMainThread(
                [self]
                {
                    if (self)
                        self->removeLoadingOverlay();
                });
        });
}

void MainViewModel::removeLoadingOverlay()
{
    if (mOverlayPresenter.isLoadingOverlay())
        setupAutoUpdateTimer();
    ZRMX_INF("MainViewModel::removeLoadingOverlay", "Updating overlay: hidden loading overlay");
    if (!mOverlayPresenter.hasOverlay())
    {
        restoreMainView();
        if (MainWindow* window = mainWindow())
            window->enableControls(true);
    }
}

void MainViewModel::showLoadingOverlay()
{
    if (mOverlayPresenter.isLoadingOverlay())
        return;
    coverWindow();
    mOverlayPresenter.showLoadingOverlay();
}

void MainViewModel::showFirmwareUpdateOverlay()
{
    if (mOverlayPresenter.isFirmwareUpdateOverlay())
        return;
    coverWindow();
    mOverlayPresenter.showFirmwareUpdateOverlay();
}

void MainViewModel::onFirmwareUpdateStarted()
{
    ZRQTLevelmeterStereoViewModel::stopTimer();
    mFirmwareUpdateRunning = true;
    showFirmwareUpdateOverlay();
}

void MainViewModel::onSampleRateChangedByUI()
{
    ZRQTLevelmeterStereoViewModel::stopTimer();
    showLoadingOverlay();
}

void MainViewModel::onSampleRateChangeFailed()
{
    // The rate stays as it was, so no engine notification will come to
    // uncover the window: the decision runs now and the meters move again.
    updateOverlaysVisibility();
    ZRQTLevelmeterStereoViewModel::startTimer(kLevelMeterIntervalMs);
}
