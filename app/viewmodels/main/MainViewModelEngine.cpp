// The main view model's reactions to the engine's device notifications: the
// models reloaded once the engine is ready, the channel and output strips
// kept in step with it, the main microphone followed, and the mixer
// configuration applied again after a pause. The pauses run on the
// "Frontend_Default" worker; everything they lead to runs on the GUI thread,
// since the mixer configuration service and the models are GUI-thread
// objects.

#include "MainViewModel.h"

#include "InputMixerViewModel.h"
#include "MainModel.h"
#include "MainWindow.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXInputMixerSelectionViewModel.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXLog.h"
#include "ZRMXManager.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZonDispatchQueue.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Device notifications enter through processDeviceNotification, which picks per kind whether to
// reload the models, update availability or move the monitor output, and then may queue one
// reconfiguration. Every pause reads one process-wide settle delay, used both by the
// reconfiguration queue and by the start-up retry on the worker. Work posted back to the GUI
// thread holds a QPointer, so a destroyed view model is skipped rather than touched. The
// mLoadingSettings flag is shared by the engine case and the deferred load, so neither starts a
// model load while the other's is in progress. The two counters show how many reconfigurations
// were queued and how many were applied.
ZRMX_LOG_CHANNEL("MainViewModel");

namespace
{

// With this default, ten start-up attempts that never load take ten waits of 2.5 s, about 25 s in
// all.
constexpr int kDefaultSettleDelayMs = 2500;
constexpr int kStartupLoadAttempts = 10;

// A function-local static exists before its first use; it is atomic because the worker reads it
// while the GUI thread or tests may set it.
std::atomic<int>& SettleDelay()
{
    static std::atomic<int> delay{kDefaultSettleDelayMs};
    return delay;
}

// The start-up retry's shared state: the worker waits on it between
// attempts, the GUI thread ends the retry through it.
struct StartupRetryState
{
    // done is only read and written under this mutex, so the predicate in waitUntilDone sees the
    // write made by finish.
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;

    // Sets done under the lock and notifies after releasing it: a waiter either sees done before
    // it sleeps or is woken.
    void finish()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            done = true;
        }
        wake.notify_all();
    }
    // Waits the settle delay or until the retry is finished; true when it is.
    bool waitUntilDone()
    {
        std::unique_lock<std::mutex> hold(mutex);
        // The predicate makes the wait return at once when finish came first, and it guards
        // against spurious wakeups; wait_for gives false when the delay ran out with done still
        // false.
        return wake.wait_for(hold, std::chrono::milliseconds(SettleDelay().load()), [this] { return done; });
    }
};

} // namespace

int MainViewModel::settleDelayMs()
{
    return SettleDelay().load();
}

void MainViewModel::setSettleDelayMs(int milliseconds)
{
    // A negative value restores 2500 ms; zero is kept and removes the pause.
    SettleDelay().store(milliseconds < 0 ? kDefaultSettleDelayMs : milliseconds);
}

void MainViewModel::processDeviceNotification(int kind)
{
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    // Collected over the whole switch, so at most one reconfiguration is queued per notification,
    // whatever the kind.
    bool needsReconfiguration = false;

    switch (kind)
    {
    case ZRMXDeviceNotificationMicrophone:
        ZRMX_INF("MainViewModel::processDeviceNotification", "Got device notification: Microphone");
        // What the microphone changed is kept before its overlay covers the
        // window, and nothing plays into a device that has gone.
        if (!manager->IsMicrophoneConnected())
        {
            ZRMX_INF("MainViewModel::processDeviceNotification", "Microphone disconnected");
            saveSettings();
            manager->StopMixing();
            updateOverlaysVisibility();
            break;
        }
        updateOverlaysVisibility();
        ZRMX_INF("MainViewModel::processDeviceNotification", "Microphone connected");
        // false selects the 0.2 s poll used while a window is open.
        startHardwareSettingsReader(false);
        break;

    case ZRMXDeviceNotificationVirtualDevice:
    {
        ZRMX_INF("MainViewModel::processDeviceNotification", "Got device notification: Engine");
        // Stays true unless this notification itself loaded the models, since a fresh load has
        // already rebuilt the channels. When another load is in progress, nothing is loaded here
        // and the microphone is reloaded instead.
        bool reloadMicrophone = true;
        if (!mLoadingSettings)
        {
            mLoadingSettings = true;
            if (!mMainModel->isLoaded())
            {
                mMainModel->loadSettings(false);
                if (mMainModel->isLoaded())
                {
                    applyLoadedSettings();
                    reloadMicrophone = false;
                }
            }
            mLoadingSettings = false;
        }
        if (reloadMicrophone && manager->IsMicrophoneConnected() && mChannelListViewModel)
            reloadMainMicrophone();
        // The level meters restart at 33 ms on every engine notification, whether the models
        // loaded or not.
        ZRQTLevelmeterStereoViewModel::startTimer(kLevelMeterIntervalMs);
        updateOverlaysVisibility();
        // The engine's devices or configuration were rebuilt: the mixer
        // configuration goes to it again in any case.
        needsReconfiguration = true;
        break;
    }

    case ZRMXDeviceNotificationOtherDevice:
        // Both checks always run, and either one failing queues the reconfiguration.
        // checkLocalOutputAvailable may already have moved the monitor mix to the headphones by
        // then.
        if (mChannelListViewModel && !mChannelListViewModel->updateAvailability())
            needsReconfiguration = true;
        if (!checkLocalOutputAvailable())
            needsReconfiguration = true;
        break;

    default:
        break;
    }

    if (needsReconfiguration)
        queueReconfiguration(kind);
    // Channels are redrawn for every kind, unknown ones included, before any queued
    // reconfiguration runs.
    refreshChannels();
}

void MainViewModel::applyLoadedSettings()
{
    // The output view models come first so that the sync step has a local output to read; the
    // overlay decision comes last and sees the finished state.
    createOutputViewModels();
    if (mChannelListViewModel)
        mChannelListViewModel->rebuildChannels(true);
    syncListenedOutputAndSelection();
    updateOverlaysVisibility();
}

void MainViewModel::queueReconfiguration(int kind)
{
    // Counted here when queued and again in runReconfiguration; a view model destroyed during the
    // pause leaves the two counts apart.
    ++mReconfigurationsQueued;
    // The QPointer becomes null if the view model is destroyed, so the GUI-thread callback skips
    // the work instead of using a dangling pointer.
    QPointer<MainViewModel> self(this);
    ZRMXAppHelpers::mainDispatchQueue().Dispatch(
        [self, kind]
        {
            // The sleep blocks the worker, and each notification queues its own pause and
            // reconfiguration.
            std::this_thread::sleep_for(std::chrono::milliseconds(SettleDelay().load()));
            // The service's cache is the GUI thread's: the configuration is
            // applied there, after the pause.
            ZRMXAppHelpers::runOnMainThread(
                [self, kind]
                {
                    if (self)
                        self->runReconfiguration(kind);
                });
        });
}

void MainViewModel::runReconfiguration(int kind)
{
    ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout);
    // Only the other-device kind reloads the input selection's list.
    if (mChannelListViewModel && kind == ZRMXDeviceNotificationOtherDevice)
        if (const auto selection = mChannelListViewModel->inputSelectionViewModel())
            selection->reloadInputs();
    refreshChannels();
    ++mReconfigurationsDone;
}

void MainViewModel::queueStartupRetry()
{
    // Shared by the worker loop and each GUI-thread attempt, so either side can end the retry.
    auto state = std::make_shared<StartupRetryState>();
    QPointer<MainViewModel> self(this);
    mStartupRetryRunning = true;
    ZRMXAppHelpers::mainDispatchQueue().Dispatch(
        [self, state]
        {
            // Each round posts an attempt and then waits. If the attempt finishes the retry, the
            // wait ends early; otherwise the next round follows after the settle delay.
            for (int attempt = 1; attempt <= kStartupLoadAttempts; ++attempt)
            {
                // The loaded state and the load itself belong to the GUI
                // thread; the worker only spaces the attempts.
                ZRMXAppHelpers::runOnMainThread(
                    [self, state]
                    {
                        if (!self)
                        {
                            state->finish();
                            return;
                        }
                        ++self->mStartupAttempts;
                        // Without a microphone the attempt still counts but neither loads nor
                        // finishes, so all ten rounds may pass.
                        if (!ZRMXManager::GetZRMXManager()->IsMicrophoneConnected())
                            return;
                        // A missing model or one already loaded ends the retry. A successful load
                        // below is only noticed by the next round, which then finishes; a failed
                        // load leaves that round to try again.
                        if (!self->mMainModel || self->mMainModel->isLoaded())
                        {
                            state->finish();
                            return;
                        }
                        self->loadSettingsDeferred();
                    });
                if (state->waitUntilDone())
                    break;
            }
            // Reached after a finish or after ten waits have timed out. The flag is cleared on the
            // GUI thread, where it is read.
            ZRMXAppHelpers::runOnMainThread(
                [self]
                {
                    if (self)
                        self->mStartupRetryRunning = false;
                });
        });
}

void MainViewModel::loadSettingsDeferred()
{
    // Returns early while a load is in progress or once it is done, so repeated attempts are
    // harmless.
    if (mLoadingSettings)
        return;
    mLoadingSettings = true;
    if (mMainModel->isLoaded())
    {
        mLoadingSettings = false;
        return;
    }
    mMainModel->loadSettings(false);
    if (!mMainModel->isLoaded())
    {
        mLoadingSettings = false;
        return;
    }
    applyLoadedSettings();
    mLoadingSettings = false;
    // Only a load that succeeded reaches here; the mixer is then configured at once, without the
    // pause a notification gets.
    ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout);
}

void MainViewModel::reloadMainMicrophone()
{
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    if (!manager->IsMicrophoneConnected() || !mChannelListViewModel)
        return;
    mChannelListViewModel->reloadMainMicrophone();
    if (!mLocalOutputViewModel)
        return;
    ZRMX_Settings::ZRMXOutputSelector output = mLocalOutputViewModel->output();
    // When the monitor output is not a microphone's output, the service reloads the outputs and
    // the output is read again, since the reload may change it.
    if (!output.IsTervaneMicrophone())
    {
        ZRMXMixerConfigurationService::instance()->reloadOutputs();
        output = mLocalOutputViewModel->output();
    }
    // A monitor mix on another device is left alone; only one on a microphone is moved to the
    // current microphone's headphones.
    if (!output.IsTervaneMicrophone())
        return;
    const ZRMX_Settings::ZRMXOutputSelector headphones = manager->GetMainMicrophoneOutput();
    ZRMX_INF("MainViewModel::reloadMainMicrophone", "main model: reloading mic: found \"%s\"",
             headphones.GetName().c_str());
    mLocalOutputViewModel->setOutput(headphones, false);
}

bool MainViewModel::checkLocalOutputAvailable()
{
    ZRMXManager* manager = ZRMXManager::GetZRMXManager();
    const std::vector<ZRMX_Settings::ZRMXOutputSelector> outputs =
        manager->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string());
    const ZRMX_Settings::ZRMXOutputSelector current =
        mLocalOutputViewModel ? mLocalOutputViewModel->output() : ZRMX_Settings::ZRMXOutputSelector();
    for (const ZRMX_Settings::ZRMXOutputSelector& output : outputs)
        if (output == current)
            return true;

    // The monitor mix's device has gone: the microphone's headphones take
    // over without a question; the reconfiguration that follows applies it.
    const ZRMX_Settings::ZRMXOutputSelector headphones = manager->GetMainMicrophoneOutput();
    if (mLocalOutputViewModel)
        mLocalOutputViewModel->setOutput(headphones, true);
    if (mLocalMixOutputSelectionViewModel)
        mLocalMixOutputSelectionViewModel->setSelectedOutput(headphones);
    // The wizard is given the same headphones, so it agrees with the monitor mix.
    setWizardLocalOutput(headphones);
    return false;
}

void MainViewModel::createOutputViewModels()
{
    MainWindow* window = mainWindow();
    // Existing view models are refreshed rather than replaced, so the pointers already handed out,
    // for example to the control server, still reach the live objects.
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

void MainViewModel::syncListenedOutputAndSelection()
{
    if (MainWindow* window = mainWindow())
        window->setListenedOutputType(static_cast<MonitorOutputType>(mMainModel->monitorMixerType()));
    if (mLocalMixOutputSelectionViewModel && mLocalOutputViewModel)
        mLocalMixOutputSelectionViewModel->setSelectedOutput(mLocalOutputViewModel->output());
}

void MainViewModel::restoreMainView()
{
    if (MainWindow* window = mainWindow())
        if (ZRMXChannelListView* list = window->channelList())
            list->setPlaceholdersHidden(false);
    if (mChannelListViewModel)
        mChannelListViewModel->rebuildChannels(false);
    if (mLocalOutputViewModel)
    {
        mLocalOutputViewModel->refreshView();
        if (mLocalMixOutputSelectionViewModel)
            mLocalMixOutputSelectionViewModel->setSelectedOutput(mLocalOutputViewModel->output());
    }
    if (mHardwareSettingsReader)
        mHardwareSettingsReader->resetSnapshot();
}

void MainViewModel::refreshChannels()
{
    if (!mChannelListViewModel)
        return;
    // Null entries in the channel list are skipped.
    for (const std::shared_ptr<InputMixerViewModel>& channel : mChannelListViewModel->channels())
        if (channel)
            channel->refreshView();
    emit channelsUpdated(this);
}
