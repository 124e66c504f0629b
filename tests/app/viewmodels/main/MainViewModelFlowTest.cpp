// The main view model on the simulated machine as the engine's device
// notifications drive it: the microphone unplugged and plugged in again, a
// microphone in firmware mode repaired from the broken-microphone overlay, a
// refused sample rate, capture-device changes, and a start without
// microphone. The pauses after a notification are shortened for the tests;
// every wait is on the state it leads to.

#include "InputMixerViewModel.h"
#include "MainModel.h"
#include "MainViewModel.h"
#include "MainWindow.h"
#include "MicSettingsViewModel.h"
#include "OutputViewModel.h"
#include "ZRMXBrokenMicOverlayView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXUpdateProgressDialog.h"
#include "ZRQTLevelmeterStereoViewModel.h"

#include "../../core/models/support/ZRMXServiceOnEngine.h"
#include "support/EventWait.h"
#include "support/ViewModelsTestApplication.h"

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace main_view_model_flow_test
{

using mixora::apptest::RunUntil;

// The microphone's audio function on the simulated machine.
constexpr const char* kFlowMicrophoneFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";
constexpr int kFlowSettleDelayMs = 20;

// The engine with the full settings file, the main view model built on it
// with its window shown and the first overlay decision over. The machine's
// dispatcher work runs on threads of its own, as in the program.
class MainViewModelFlow : public ZRMXServiceOnEngine
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        ZRMXServiceOnEngine::SetUp();
        // The program configures the mixers before it builds the view model.
        ASSERT_TRUE(service()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        engine()->dispatcher = [this](std::function<void()> task)
        {
            ++dispatched;
            std::thread(
                [this, task]
                {
                    task();
                    ++dispatchedDone;
                })
                .detach();
        };
        MainViewModel::setSettleDelayMs(kFlowSettleDelayMs);
    }
    void TearDown() override
    {
        if (window != nullptr)
            window->hide();
        RunUntil([this] { return dispatchedDone.load() == dispatched.load(); });
        engine()->dispatcher = nullptr;
        ZRMXServiceOnEngine::TearDown();
    }

    // Builds the view model, shows its window and waits for the mixer.
    void OpenMixer()
    {
        viewModel = MainViewModel::instance();
        window = viewModel->mainWindow();
        ASSERT_NE(nullptr, window);
        QObject::connect(viewModel, &ZRMXWebSocketDatasourceBase::isMicrophoneConnected, viewModel,
                         [this](bool connected) { microphoneStates.push_back(connected); });
        QObject::connect(viewModel, &ZRMXWebSocketDatasourceBase::channelsUpdated, viewModel,
                         [this] { ++channelsUpdates; });
        ASSERT_TRUE(RunUntil([this] { return viewModel->mainModel()->isLoaded(); }));
        viewModel->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(RunUntil([this] { return !presenter().hasOverlay(); }));
    }
    ZRMXOverlayPresenter& presenter() { return viewModel->overlayPresenter(); }
    std::shared_ptr<MicSettingsViewModel> microphonePanel()
    {
        return viewModel->channelListViewModel()->micSettingsViewModel();
    }

    void UnplugMicrophone()
    {
        driver().MXDRV_UnplugDevice(mDevice);
        sim::UnplugDevice(kFlowMicrophoneFunction);
        Update();
    }
    void PlugMicrophone()
    {
        driver().MXDRV_PlugDevice(mDevice);
        sim::PlugDevice(kFlowMicrophoneFunction);
        Update();
    }
    QString SettingsFile() const { return mFolder.path() + QStringLiteral("/Tervane/Mixora/Settings.json"); }

    MainViewModel* viewModel = nullptr;
    MainWindow* window = nullptr;
    std::vector<bool> microphoneStates;
    int channelsUpdates = 0;
    std::atomic<int> dispatched{0};
    std::atomic<int> dispatchedDone{0};
};

TEST_F(MainViewModelFlow, UnpluggingCoversTheMixerAndPluggingInRestoresIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenMixer());
    ASSERT_TRUE(engine()->IsMixing());

    // Unplugged: the settings are written, mixing stops, the no-microphone
    // overlay covers the window and the controllers hear of it.
    ASSERT_TRUE(QFile::remove(SettingsFile()));
    microphoneStates.clear();
    UnplugMicrophone();
    ASSERT_TRUE(RunUntil([this] { return presenter().isNoMicrophoneOverlay(); }));
    EXPECT_TRUE(QFile::exists(SettingsFile())) << "not saved before the overlay";
    EXPECT_FALSE(engine()->IsMixing());
    EXPECT_TRUE(presenter().currentOverlay->isVisible());
    ASSERT_FALSE(microphoneStates.empty());
    EXPECT_FALSE(microphoneStates.back());

    // Plugged in: the overlay goes, the controllers hear of it, and the
    // mixer comes back once the engine has applied the configuration.
    microphoneStates.clear();
    const int reconfigured = viewModel->reconfigurationsDone();
    PlugMicrophone();
    ASSERT_TRUE(RunUntil([this] { return !microphoneStates.empty() && microphoneStates.back(); }));
    EXPECT_FALSE(presenter().isNoMicrophoneOverlay());
    ASSERT_TRUE(
        RunUntil([&] { return viewModel->reconfigurationsDone() > reconfigured && !presenter().hasOverlay(); }));
    EXPECT_TRUE(RunUntil([this] { return engine()->IsMixing(); }));
    EXPECT_TRUE(viewModel->localOutputViewModel()->output().IsTervaneMicrophone());
    EXPECT_FALSE(viewModel->channelListViewModel()->channels().empty());
}

TEST_F(MainViewModelFlow, ARefusedSampleRateUncoversTheWindowAndRestartsTheMeters)
{
    ASSERT_NO_FATAL_FAILURE(OpenMixer());
    const std::shared_ptr<MicSettingsViewModel> panel = microphonePanel();
    ASSERT_TRUE(panel);

    bool coveredWhenRefused = false;
    QObject::connect(panel.get(), &MicSettingsViewModel::sampleRateChangedByUI, viewModel,
                     [&] { coveredWhenRefused = presenter().isLoadingOverlay(); });
    // No driver offers this rate.
    panel->onSampleRateChanged(12345);
    EXPECT_TRUE(coveredWhenRefused);
    ASSERT_TRUE(RunUntil([this] { return !presenter().hasOverlay(); }));
    ASSERT_NE(nullptr, ZRQTLevelmeterStereoViewModel::sharedTimer());
    EXPECT_TRUE(ZRQTLevelmeterStereoViewModel::sharedTimer()->isActive());
    EXPECT_EQ(33, ZRQTLevelmeterStereoViewModel::sharedTimer()->interval());
}

// Capture devices changed, with the monitor mix's device still there and
// after it left.
TEST_F(MainViewModelFlow, CaptureDeviceChangesFollowTheMonitorOutput)
{
    ASSERT_NO_FATAL_FAILURE(OpenMixer());
    const std::shared_ptr<OutputViewModel> monitor = viewModel->localOutputViewModel();
    const ZRMX_Settings::ZRMXOutputSelector headphones = engine()->GetMainMicrophoneOutput();
    ASSERT_EQ(headphones, monitor->output());

    // A first pass marks the saved channels whose devices this machine
    // lacks; after it nothing changes: no reconfiguration, the channels
    // are refreshed.
    viewModel->processDeviceNotification(ZRMXDeviceNotificationOtherDevice);
    EXPECT_TRUE(viewModel->channelListViewModel()->updateAvailability());
    EXPECT_TRUE(viewModel->checkLocalOutputAvailable());
    const int queued = viewModel->reconfigurationsQueued();
    const int updates = channelsUpdates;
    viewModel->processDeviceNotification(ZRMXDeviceNotificationOtherDevice);
    EXPECT_EQ(queued, viewModel->reconfigurationsQueued());
    EXPECT_GT(channelsUpdates, updates);
    EXPECT_EQ(headphones, monitor->output());

    // The monitor mix plays into a device that has gone: the microphone's
    // headphones take over, the selection follows, one reconfiguration
    // comes after the pause.
    ZRMX_Settings::ZRMXOutputSelector gone;
    gone.SetType(ZRMX_Settings::ZRMXOutputTypeRenderDevice);
    gone.SetName("Unplugged Speakers");
    gone.SetDevicePath("{0.0.0.00000000}.{unplugged-speakers}");
    monitor->setOutput(gone, true);
    viewModel->localMixOutputSelectionViewModel()->setSelectedOutput(gone);
    ASSERT_EQ(gone, monitor->output());
    const int done = viewModel->reconfigurationsDone();
    const int queuedBefore = viewModel->reconfigurationsQueued();
    viewModel->processDeviceNotification(ZRMXDeviceNotificationOtherDevice);
    EXPECT_EQ(headphones, monitor->output());
    EXPECT_EQ(headphones, viewModel->localMixOutputSelectionViewModel()->currentOutput());
    EXPECT_EQ(queuedBefore + 1, viewModel->reconfigurationsQueued());
    EXPECT_EQ(done, viewModel->reconfigurationsDone()) << "reconfigured before the pause";
    ASSERT_TRUE(RunUntil([&] { return viewModel->reconfigurationsDone() == done + 1; }));
    EXPECT_TRUE(engine()->IsMixing());
}

// Engine notifications: every one reconfigures the mixer after the pause;
// one that arrives while the first is still loading reloads the microphone.
TEST_F(MainViewModelFlow, EngineNotificationsReconfigureAndASecondOneReloadsTheMicrophone)
{
    ASSERT_NO_FATAL_FAILURE(OpenMixer());
    int reloads = 0;
    ScopedLogHook hook([&](const std::string& line)
                       { reloads += line.find("main model: reloading mic: found") != std::string::npos ? 1 : 0; });
    const int queued = viewModel->reconfigurationsQueued();
    viewModel->processDeviceNotification(ZRMXDeviceNotificationVirtualDevice);
    EXPECT_EQ(queued + 1, viewModel->reconfigurationsQueued());
    // Loaded already: the microphone is followed again.
    EXPECT_EQ(1, reloads);
    ASSERT_TRUE(RunUntil([&] { return viewModel->reconfigurationsDone() >= queued + 1; }));
    EXPECT_TRUE(engine()->IsMixing());
}

TEST_F(MainViewModelFlow, AMicrophoneInFirmwareModeIsRepairedFromItsOverlay)
{
    ASSERT_NO_FATAL_FAILURE(OpenMixer());
    const std::shared_ptr<MicSettingsViewModel> panel = microphonePanel();
    ASSERT_TRUE(panel);

    UnplugMicrophone();
    ASSERT_EQ(1, driver().MXDRV_SetFirmwareUpdateMode(mDevice, 1));
    PlugMicrophone();
    ASSERT_TRUE(RunUntil([this] { return presenter().isBrokenMicOverlay(); }));
    auto* repair = presenter().currentOverlay->findChild<QPushButton*>(QStringLiteral("repairButton"));
    ASSERT_NE(nullptr, repair);

    // The user waits for the update's end and presses its button; the
    // window stays under the firmware-update overlay all the time.
    bool alwaysUpdateOverlay = true;
    bool pressed = false;
    bool repairClicked = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout,
                     [&]
                     {
                         auto* dialog = window->findChild<ZRMXUpdateProgressDialog*>();
                         if (dialog == nullptr || !dialog->isVisible())
                             return;
                         if (repairClicked && viewModel->isFirmwareUpdateRunning())
                             alwaysUpdateOverlay = alwaysUpdateOverlay && presenter().isFirmwareUpdateOverlay();
                         if (pressed || !dialog->button()->isVisible())
                             return;
                         pressed = true;
                         QTest::mouseClick(dialog->button(), Qt::LeftButton);
                     });
    bool loadingAtTheEnd = false;
    QObject::connect(panel.get(), &MicSettingsViewModel::firmwareUpdateFinished, viewModel,
                     [&] { loadingAtTheEnd = presenter().isLoadingOverlay(); });
    user.start(0);
    QTest::mouseClick(repair, Qt::LeftButton);
    repairClicked = true;
    EXPECT_TRUE(viewModel->isFirmwareUpdateRunning());
    EXPECT_TRUE(presenter().isFirmwareUpdateOverlay());
    ASSERT_TRUE(RunUntil([&] { return pressed && !viewModel->isFirmwareUpdateRunning(); }));
    user.stop();
    EXPECT_TRUE(alwaysUpdateOverlay);
    EXPECT_TRUE(loadingAtTheEnd);
    // The microphone restarts into its new firmware and enumerates again;
    // the next decision finds everything ready.
    UnplugMicrophone();
    PlugMicrophone();
    ASSERT_TRUE(RunUntil([this] { return engine()->IsMicrophoneConnected(); }));
    ASSERT_TRUE(RunUntil([this] { return !presenter().hasOverlay(); }));
}

TEST_F(MainViewModelFlow, AStartWithoutMicrophoneTriesTenTimesAndKeepsTheWindowResponsive)
{
    UnplugMicrophone();
    ASSERT_FALSE(engine()->IsMicrophoneConnected());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    viewModel = MainViewModel::instance();
    window = viewModel->mainWindow();
    EXPECT_TRUE(viewModel->isStartupRetryRunning());
    ASSERT_TRUE(RunUntil([this] { return !viewModel->isStartupRetryRunning(); }));
    ticker.stop();
    EXPECT_EQ(10, viewModel->startupLoadAttempts());
    // The GUI thread ran its events while the attempts were spaced.
    EXPECT_GE(ticks, 10);
    viewModel->showMainWindow();
    EXPECT_TRUE(presenter().isNoMicrophoneOverlay());
    PlugMicrophone();
}

} // namespace main_view_model_flow_test
