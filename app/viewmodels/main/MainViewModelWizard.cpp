// The main view model's part in the first-start wizard: the models loaded
// until the engine offers inputs (the attempts spaced from the event loop,
// so the window and the control server stay responsive), the wizard's
// overlay and view model put up, the control server handed to the wizard
// and back, one save at the end and the closing page whose button uncovers
// the window.

#include "MainViewModel.h"

#include "MainModel.h"
#include "MainWindow.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXFirstStartWizardViewModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "ZRMXWizardFinishedOverlayView.h"
#include "ZRQTSafeConnect.h"

#include <QPointer>
#include <QTimer>

ZRMX_LOG_CHANNEL("MainViewModel");

namespace
{

constexpr int kWizardLoadAttempts = 10;

} // namespace

void MainViewModel::showFirstStartWizardOverlay()
{
    // A decision that comes while the attempts are still spaced starts no
    // second series.
    if (mOverlayPresenter.isFirstStartWizardOverlay() || mWizardLoadAttempt > 0 || !mMainModel)
        return;
    coverWindow();
    mFirstStartWizardRunning = true;
    ZRMXManager::GetZRMXManager()->setSaveSettingsAllowed(false);
    if (!mMainModel->channelListModel())
        return;
    runWizardLoadAttempt();
}

void MainViewModel::runWizardLoadAttempt()
{
    ++mWizardLoadAttempt;
    ++mWizardLoadAttemptsMade;
    mMainModel->loadSettings(true);
    createOutputViewModels();
    if (mChannelListViewModel)
        mChannelListViewModel->rebuildChannels(true);
    const std::shared_ptr<ZRMXChannelListModel> channels = mMainModel->channelListModel();
    const bool haveInputs = channels && !channels->inputModels().empty();
    if (haveInputs || mWizardLoadAttempt >= kWizardLoadAttempts)
    {
        mWizardLoadAttempt = 0;
        // The microphone went (or came up in firmware mode) while the
        // attempts were spaced and its overlay covers the window now: the
        // wizard waits for the decision that finds the microphone back.
        if (mOverlayPresenter.isNoMicrophoneOverlay() || mOverlayPresenter.isBrokenMicOverlay() ||
            mOverlayPresenter.isFirmwareUpdateOverlay())
            return;
        startFirstStartWizard();
        return;
    }
    QPointer<MainViewModel> self(this);
    QTimer::singleShot(settleDelayMs(), this,
                       [self]
                       {
                           if (self)
                               self->runWizardLoadAttempt();
                       });
}

void MainViewModel::startFirstStartWizard()
{
    if (MainWindow* window = mainWindow())
        if (ZRMXChannelListView* list = window->channelList())
            list->setPlaceholdersHidden(true);
    ZRMX_DBG("MainViewModel::showFirstStartWizardOverlay", "Showing first start wizard");
    ZRMXFirstStartWizardOverlayView* overlay = mOverlayPresenter.showFirstStartWizardOverlay();

    mFirstStartWizardViewModel = std::make_shared<ZRMXFirstStartWizardViewModel>();
    mFirstStartWizardViewModel->setup(mMainModel->firstStartWizardModel(), overlay, mHardwareSettingsReader);

    notifyAll();
    ZRMXWebsocketServerEventManager::instance()->setDataSource(mFirstStartWizardViewModel.get());

    ZRQTSafeConnect::connect(mFirstStartWizardViewModel.get(), &ZRMXFirstStartWizardViewModel::wizardFinished, this,
                             &MainViewModel::onWizardFinished);
    if (overlay != nullptr)
        ZRQTSafeConnect::connect(overlay, &ZRMXFirstStartWizardOverlayView::beingDeleted, this,
                                 &MainViewModel::onFirstStartWizardOverlayDeleted);
}

void MainViewModel::onWizardFinished()
{
    ZRMX_DBG("MainViewModel::onWizardFinished", "Finishing first start wizard");
    mFirstStartWizardRunning = false;
    ZRMXManager::GetZRMXManager()->setSaveSettingsAllowed(true);
    saveSettings();
    ZRMXWebsocketServerEventManager::instance()->setDataSource(this);
    releaseWizardViewModel();
    restoreMainView();
    notifyAll();
    showWizardFinishedOverlay();
}

void MainViewModel::showWizardFinishedOverlay()
{
    if (mOverlayPresenter.isWizardFinishedOverlay())
        return;
    coverWindow();
    ZRMX_DBG("MainViewModel::showWizardFinishedOverlay", "Showing \"Mission Completed\" page of first start wizard");
    if (ZRMXWizardFinishedOverlayView* overlay = mOverlayPresenter.showWizardFinishedOverlay())
        ZRQTSafeConnect::connect(overlay, &ZRMXWizardFinishedOverlayView::completeClicked, this,
                                 &MainViewModel::setupAutoUpdateTimer);
}

void MainViewModel::onFirstStartWizardOverlayDeleted()
{
    ZRMXWebsocketServerEventManager::instance()->setDataSource(this);
    releaseWizardViewModel();
}

void MainViewModel::releaseWizardViewModel()
{
    // Called from the wizard's own signals: the view model goes once that
    // signal has been delivered, never inside its emission.
    if (std::shared_ptr<ZRMXFirstStartWizardViewModel> wizard = std::move(mFirstStartWizardViewModel))
        QTimer::singleShot(0, this, [wizard] {});
}

void MainViewModel::setWizardLocalOutput(const ZRMX_Settings::ZRMXOutputSelector& output)
{
    if (mFirstStartWizardRunning && mFirstStartWizardViewModel)
        mFirstStartWizardViewModel->setLocalOutput(output, true);
}
