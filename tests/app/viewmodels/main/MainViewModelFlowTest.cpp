// mixora: one-process-per-test (each case builds the process's main view model afresh)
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
#include "OutputView.h"
#include "OutputViewModel.h"
#include "PreferencesViewModel.h"
#include "ZRMXBrokenMicOverlayView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXMessageBox.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXUpdateProgressDialog.h"
#include "ZRMXVolumeSlider.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "ZRQTLevelmeterStereoViewModel.h"

#include "support/EventWait.h"
#include "support/ModalHelper.h"
#include "support/ViewModelsOnEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace main_view_model_flow_test
{

using mixora::apptest::ModalHelper;
using mixora::apptest::RunUntil;

// The microphone's audio function on the simulated machine.
constexpr const char* kFlowMicrophoneFunction = "USB\\VID_FFF1&PID_006E&MI_00\\7&1A2B3C4D&0&0000";
constexpr int kFlowSettleDelayMs = 20;

// A controller of the control server in a process of its own (Python with
// websockets) that prints what it hears of the microphone, one line each,
// and ends by itself once the microphone went and came back.
class MicrophoneController
{
public:
    static constexpr const char* kPython = "/usr/bin/python3";

    // Why no controller can run here; empty when one can.
    static std::string Missing()
    {
        if (!QFile::exists(QString::fromUtf8(kPython)))
            return "no /usr/bin/python3";
        QProcess probe;
        probe.start(QString::fromUtf8(kPython), {QStringLiteral("-c"), QStringLiteral("import websockets")});
        if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return "python3-websockets is missing (import websockets failed)";
        return std::string();
    }

    ~MicrophoneController()
    {
        if (mProcess.state() != QProcess::NotRunning)
        {
            mProcess.kill();
            mProcess.waitForFinished(60000);
        }
    }
    void start(int port)
    {
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QString::fromUtf8(kPython),
                       {QStringLiteral(MIXORA_SOURCE_DIR "/tests/app/viewmodels/main/controller/follow_microphone.py"),
                        QString::number(port)});
    }
    // Runs the GUI thread's events until the controller printed the line
    // (false when it ended without).
    bool waitForLine(const QString& line)
    {
        RunUntil(
            [&]
            {
                read();
                return mLines.contains(line) || mProcess.state() == QProcess::NotRunning;
            });
        read();
        return mLines.contains(line);
    }
    // Runs the GUI thread's events until the controller ended; its exit code
    // (-1 when it did not end or crashed).
    int waitForEnd()
    {
        if (!RunUntil([&] { return mProcess.state() == QProcess::NotRunning; }))
            return -1;
        read();
        return mProcess.exitStatus() == QProcess::NormalExit ? mProcess.exitCode() : -1;
    }
    const QStringList& lines() const { return mLines; }
    std::string said() const { return mLines.join(QStringLiteral(" | ")).toStdString(); }

private:
    void read()
    {
        while (mProcess.canReadLine())
            mLines.push_back(QString::fromUtf8(mProcess.readLine()).trimmed());
    }

    QProcess mProcess;
    QStringList mLines;
};

// The engine with the full settings file, the main view model built on it
// with its window shown and the first overlay decision over. The machine's
// dispatcher work runs on threads of its own, as in the program.
class MainViewModelFlow : public ViewModelsOnEngine
{
protected:
    void SetUp() override
    {
        ViewModelsOnEngine::SetUp();
        MainViewModel::setSettleDelayMs(kFlowSettleDelayMs);
    }
    void TearDown() override
    {
        if (window != nullptr)
            window->hide();
        ViewModelsOnEngine::TearDown();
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
    // The engine holds no loaded settings when the view model is made, as
    // when the program starts before the engine is ready: a reset without
    // the microphone's outputs leaves it without, and the mixer
    // configuration service without a configuration. The settings file
    // stays; the next load reads it.
    void LeaveTheEngineWithoutLoadedSettings()
    {
        UnplugMicrophone();
        ASSERT_TRUE(engine()->ResetSettings().Failed());
        service()->loadConfiguration();
        ASSERT_FALSE(service()->isLoadedCorrectly());
        PlugMicrophone();
        ASSERT_TRUE(engine()->IsMicrophoneConnected());
    }

    MainViewModel* viewModel = nullptr;
    MainWindow* window = nullptr;
    std::vector<bool> microphoneStates;
    int channelsUpdates = 0;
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
    EXPECT_TRUE(RunUntil([] { return engine()->IsMixing(); }));
    EXPECT_TRUE(viewModel->localOutputViewModel()->output().IsTervaneMicrophone());
    EXPECT_FALSE(viewModel->channelListViewModel()->channels().empty());
}

// A controller on a real socket from the start: the window comes up under
// the loading overlay, the mixer is uncovered one pause after everything is
// ready; unplugged, the settings are written, mixing stops, the
// no-microphone overlay covers the window and the controller hears "false";
// plugged in, it hears "true" and the mixer comes back.
TEST_F(MainViewModelFlow, AControllerFollowsTheMicrophoneThroughUnplugAndReplug)
{
    const std::string missing = MicrophoneController::Missing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // A pause long enough to see the loading overlay before it goes.
    constexpr int kPauseMs = 300;
    MainViewModel::setSettleDelayMs(kPauseMs);

    // Start: the engine is not ready yet, so the first decision covers the
    // window with the loading overlay; the start-up load follows, and the
    // mixer is uncovered a pause after the decision found everything ready.
    ASSERT_NO_FATAL_FAILURE(LeaveTheEngineWithoutLoadedSettings());
    QElapsedTimer sinceReady;
    ScopedLogHook hook(
        [&](const std::string& line)
        {
            if (!sinceReady.isValid() &&
                line.find("virtual devices initialized and main model loaded correctly") != std::string::npos)
                sinceReady.start();
        });
    viewModel = MainViewModel::instance();
    window = viewModel->mainWindow();
    ASSERT_NE(nullptr, window);
    viewModel->showMainWindow();
    EXPECT_TRUE(presenter().isLoadingOverlay());
    EXPECT_FALSE(window->localMixOutputView()->volumeSlider()->isEnabled());

    // The controller is served while the window is covered.
    ZRMXWebsocketServerEventManager* server = ZRMXWebsocketServerEventManager::instance();
    ASSERT_TRUE(RunUntil([&] { return server->isListening(); }));
    MicrophoneController controller;
    controller.start(server->listeningPort());
    ASSERT_TRUE(controller.waitForLine(QStringLiteral("ready"))) << controller.said();

    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(RunUntil([this] { return !presenter().hasOverlay(); }));
    ASSERT_TRUE(sinceReady.isValid()) << "the decision never found everything ready";
    EXPECT_GE(sinceReady.elapsed(), kPauseMs) << "uncovered before the pause";
    EXPECT_TRUE(viewModel->mainModel()->isLoaded());
    EXPECT_TRUE(window->localMixOutputView()->volumeSlider()->isEnabled());
    EXPECT_FALSE(viewModel->channelListViewModel()->channels().empty());
    ASSERT_TRUE(RunUntil([] { return engine()->IsMixing(); }));

    // Unplugged.
    ASSERT_TRUE(QFile::remove(SettingsFile()));
    UnplugMicrophone();
    ASSERT_TRUE(RunUntil([this] { return presenter().isNoMicrophoneOverlay(); }));
    EXPECT_TRUE(QFile::exists(SettingsFile())) << "not saved when the microphone went";
    EXPECT_FALSE(engine()->IsMixing());
    ASSERT_TRUE(controller.waitForLine(QStringLiteral("microphoneStateChanged false"))) << controller.said();
    EXPECT_FALSE(controller.lines().contains(QStringLiteral("microphoneStateChanged true")) &&
                 controller.lines().lastIndexOf(QStringLiteral("microphoneStateChanged true")) >
                     controller.lines().indexOf(QStringLiteral("microphoneStateChanged false")))
        << controller.said();

    // Plugged in again: the controller hears it and ends by itself.
    const int reconfigured = viewModel->reconfigurationsDone();
    PlugMicrophone();
    EXPECT_EQ(0, controller.waitForEnd()) << controller.said();
    EXPECT_TRUE(controller.lines().contains(QStringLiteral("microphoneStateChanged true"))) << controller.said();
    ASSERT_TRUE(
        RunUntil([&] { return viewModel->reconfigurationsDone() > reconfigured && !presenter().hasOverlay(); }));
    EXPECT_TRUE(RunUntil([] { return engine()->IsMixing(); }));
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

// A reset the engine cannot make (no microphone to take the default outputs
// from) shows the "Reset Failed" box and nothing else: no other question,
// the settings file and the window's channels as they were.
TEST_F(MainViewModelFlow, AFailedResetShowsOnlyItsBox)
{
    ASSERT_NO_FATAL_FAILURE(OpenMixer());
    UnplugMicrophone();
    ASSERT_TRUE(RunUntil([this] { return presenter().isNoMicrophoneOverlay(); }));
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    const auto channels = viewModel->channelListViewModel()->channels();
    const auto localOutput = viewModel->localOutputViewModel();
    ZRMXMessageBox::takeAskedTexts();

    ModalHelper ok(QStringLiteral("OK"));
    emit viewModel->preferencesViewModel()->resetRequested();
    EXPECT_TRUE(ok.handled());
    EXPECT_EQ((QStringList{QStringLiteral("Reset Failed"),
                           QStringLiteral("Failed to restore default settings. Please restart Mixora."),
                           QStringLiteral("OK"), QString()}),
              ZRMXMessageBox::takeAskedTexts());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved, file.readAll());
    file.close();
    EXPECT_EQ(channels, viewModel->channelListViewModel()->channels());
    EXPECT_EQ(localOutput, viewModel->localOutputViewModel());
    EXPECT_TRUE(presenter().isNoMicrophoneOverlay());
    PlugMicrophone();
    ASSERT_TRUE(RunUntil([this] { return !presenter().hasOverlay(); }));
}

// Two engine notifications in one load: the first, with the models not
// loaded yet, loads them and builds the strips; the second finds them loaded
// and makes the first channel and the monitor mix follow the microphone.
// Each queues its reconfiguration.
TEST_F(MainViewModelFlow, TheSecondOfTwoEngineNotificationsReloadsTheMicrophone)
{
    ASSERT_NO_FATAL_FAILURE(LeaveTheEngineWithoutLoadedSettings());
    viewModel = MainViewModel::instance();
    window = viewModel->mainWindow();
    ASSERT_FALSE(viewModel->mainModel()->isLoaded());
    int reloads = 0;
    ScopedLogHook hook([&](const std::string& line)
                       { reloads += line.find("main model: reloading mic: found") != std::string::npos ? 1 : 0; });
    const int queued = viewModel->reconfigurationsQueued();

    // Both before the start-up retry's first load reaches the GUI thread.
    viewModel->processDeviceNotification(ZRMXDeviceNotificationVirtualDevice);
    ASSERT_TRUE(viewModel->mainModel()->isLoaded());
    EXPECT_EQ(0, reloads) << "the loading notification reloaded the microphone";
    EXPECT_FALSE(viewModel->channelListViewModel()->channels().empty());
    viewModel->processDeviceNotification(ZRMXDeviceNotificationVirtualDevice);
    EXPECT_EQ(1, reloads);
    EXPECT_EQ(queued + 2, viewModel->reconfigurationsQueued());
    EXPECT_TRUE(viewModel->localOutputViewModel()->output().IsTervaneMicrophone());
    ASSERT_TRUE(RunUntil([&] { return viewModel->reconfigurationsDone() >= queued + 2; }));
    EXPECT_TRUE(RunUntil([] { return engine()->IsMixing(); }));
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
    ASSERT_TRUE(RunUntil([] { return engine()->IsMicrophoneConnected(); }));
    ASSERT_TRUE(RunUntil([this] { return !presenter().hasOverlay(); }));
}

TEST_F(MainViewModelFlow, AStartWithoutMicrophoneTriesTenTimesAndKeepsTheWindowResponsive)
{
    // The worker spaces the attempts on its own clock and posts each one to
    // the GUI thread, so attempts that come while the GUI thread is still
    // building the window run together once it is free. The pause is long
    // enough that most of them come after the window is built, even on a
    // loaded machine.
    constexpr int kPauseMs = 200;
    MainViewModel::setSettleDelayMs(kPauseMs);
    UnplugMicrophone();
    ASSERT_FALSE(engine()->IsMicrophoneConnected());
    viewModel = MainViewModel::instance();
    window = viewModel->mainWindow();
    EXPECT_TRUE(viewModel->isStartupRetryRunning());
    // Ticks of the GUI thread's event loop, counted from when the window is
    // built; the attempts they saw tell that the loop ran between attempts.
    int ticks = 0;
    std::set<int> attemptsSeen;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&]
                     {
                         ++ticks;
                         if (viewModel->isStartupRetryRunning())
                             attemptsSeen.insert(viewModel->startupLoadAttempts());
                     });
    ticker.start(1);
    ASSERT_TRUE(RunUntil([this] { return !viewModel->isStartupRetryRunning(); }));
    ticker.stop();
    EXPECT_EQ(10, viewModel->startupLoadAttempts());
    // The GUI thread ran its events while the attempts were spaced.
    EXPECT_GE(ticks, 10);
    EXPECT_GE(attemptsSeen.size(), 3u) << "the event loop ran between too few attempts";
    viewModel->showMainWindow();
    EXPECT_TRUE(presenter().isNoMicrophoneOverlay());
    PlugMicrophone();
}

} // namespace main_view_model_flow_test
