// The main view model's reactions to engine notifications, its overlay
// decision and the first-start wizard, in their least form: the output view
// models, and the start-up settings load run once on the GUI thread.

#include "MainViewModel.h"

#include "MainModel.h"
#include "MainWindow.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"

// The notification handler ignores its kind, the overlay decision and the sample-rate reaction do
// nothing, and the firmware-start reaction only raises the running flag. Only output view model
// creation and a single, synchronous start-up load do real work. The load follows the same order
// as a full load: output view models, then the channel rebuild, the listen switches and the output
// selection, and finally the mixer configuration.
void MainViewModel::processDeviceNotification(int kind)
{
    (void)kind;
}

void MainViewModel::createOutputViewModels()
{
    MainWindow* window = mMainWindow.get();
    if (mLocalOutputViewModel)
        mLocalOutputViewModel->refreshView();
    else
        mLocalOutputViewModel = std::make_shared<OutputViewModel>(
            mMainModel->localOutputModel(), window != nullptr ? window->localMixOutputView() : nullptr);
    if (mStreamOutputViewModel)
        mStreamOutputViewModel->refreshView();
    else
        mStreamOutputViewModel = std::make_shared<OutputViewModel>(
            mMainModel->streamOutputModel(), window != nullptr ? window->streamMixOutputView() : nullptr);
}

void MainViewModel::queueStartupRetry()
{
    // There is no retry: without a microphone, while a load is in progress or once the models are
    // loaded, nothing happens, and a failed load is not tried again.
    if (!ZRMXManager::GetZRMXManager()->IsMicrophoneConnected() || mLoadingSettings || mMainModel->isLoaded())
        return;
    mLoadingSettings = true;
    mMainModel->loadSettings(false);
    if (mMainModel->isLoaded())
    {
        createOutputViewModels();
        if (mChannelListViewModel)
            mChannelListViewModel->rebuildChannels(true);
        if (mMainWindow)
            mMainWindow->setListenedOutputType(static_cast<MonitorOutputType>(mMainModel->monitorMixerType()));
        if (mLocalMixOutputSelectionViewModel && mLocalOutputViewModel)
            mLocalMixOutputSelectionViewModel->setSelectedOutput(mLocalOutputViewModel->output());
        mLoadingSettings = false;
        // Only reached after a load that succeeded, and after the loading flag has been cleared.
        ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout);
        return;
    }
    mLoadingSettings = false;
}

void MainViewModel::updateOverlaysVisibility() {}

void MainViewModel::onFirmwareUpdateStarted()
{
    mFirmwareUpdateRunning = true;
}

void MainViewModel::onSampleRateChangedByUI() {}
