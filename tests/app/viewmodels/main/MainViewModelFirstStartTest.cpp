// mixora: one-process-per-test (each case starts the process's main view model on an engine that found no settings)
// A first start of the main view model on the simulated machine (the
// settings folder holds no file), with a controller connected to the
// control server from the beginning: the wizard covers the window once the
// load attempts have ended, the controller reads the wizard's mixer, the
// user walks the wizard with clicks, nothing is written before NEXT on the
// last page, then the settings are written once, the server reads the main
// view model again, and the closing page's button uncovers the window and
// arms the update timer.

#include "LocalMixOutputSelectionView.h"
#include "MainModel.h"
#include "MainViewModel.h"
#include "MainWindow.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXFirstStartSelectOutputPage.h"
#include "ZRMXFirstStartWelcomePage.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXFirstStartWizardViewModel.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionListView.h"
#include "ZRMXVolumeSlider.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "ZRMXWizardFinishedOverlayView.h"
#include "ZRQTApplicationInformation.h"
#include "ZRQTSVGIconButton.h"

#include "SimRegistry.h"

#include "support/ControlServerClient.h"
#include "support/EngineDispatchThreads.h"
#include "support/EventWait.h"
#include "support/FirstStartEngineFixture.h"
#include "support/ViewModelsTestApplication.h"
#include "websocket/server/support/WebsocketServerTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace main_view_model_first_start_test
{

using mixora::apptest::RunUntil;
using ZRMX_Settings::ZRMXOutputSelector;
using Texts = std::vector<std::string>;

constexpr int kFirstStartSettleDelayMs = 20;

class MainViewModelFirstStart : public mixora::test::FirstStartEngineFixture
{
protected:
    static void SetUpTestSuite() { StartEngineWithoutSettings(); }
    static void TearDownTestSuite() { StopEngine(); }

    void SetUp() override
    {
        ASSERT_TRUE(engine()->GetNoSettingsFileAvailable()) << "the engine found settings before";
        mDispatchThreads.install();
        MainViewModel::setSettleDelayMs(kFirstStartSettleDelayMs);
        mSavedTestMode = ZRMXAppHelpers::isTestMode();
        ZRMXAppHelpers::setTestMode(false);
        // The program configures the mixers before it builds the view model
        // (whatever the outcome).
        ZRMXMixerConfigurationService::instance()->configureMixer(ZRMXManager::MixerLayout);

        // The controller is there before the view model: it connects as soon
        // as the server listens.
        server = ZRMXWebsocketServerEventManager::instance();
        server->init(MainViewModel::controlServerFirstPort(), MainViewModel::controlServerLastPort());
        ASSERT_NO_FATAL_FAILURE(mixora::test::ConnectControlClient(server, client));
    }
    void TearDown() override
    {
        client.reset();
        if (viewModel != nullptr)
        {
            viewModel->resetAutoUpdateTimer();
            viewModel->mainWindow()->hide();
        }
        ZRMXAppHelpers::setTestMode(mSavedTestMode);
        mDispatchThreads.remove();
        MainViewModel::setSettleDelayMs(-1);
        MicrophoneEngineFixture::TearDown();
    }

    QString SettingsFile() const { return sSuiteFolder->path() + QStringLiteral("/Tervane/Mixora/Settings.json"); }
    ZRMXOverlayPresenter& presenter() { return viewModel->overlayPresenter(); }
    ZRMXFirstStartWizardOverlayView* WizardOverlay()
    {
        return presenter().isFirstStartWizardOverlay()
                   ? static_cast<ZRMXFirstStartWizardOverlayView*>(presenter().currentOverlay.data())
                   : nullptr;
    }

    static void Click(QWidget* widget)
    {
        ASSERT_NE(nullptr, widget);
        ASSERT_TRUE(RunUntil([&] { return widget->isVisible() && widget->isEnabled(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // "GET STARTED" on the welcome page.
    static void ClickGetStarted(ZRMXFirstStartWizardOverlayView* overlay)
    {
        for (QPushButton* button :
             overlay->welcomePage()->findChildren<QPushButton*>(QStringLiteral("buttonGetStarted")))
            if (button->isVisible())
            {
                Click(button);
                return;
            }
        ADD_FAILURE() << "no button on the welcome page";
    }
    // The select-output page's device button, then the output's row.
    static void ChooseOutput(ZRMXFirstStartWizardOverlayView* overlay,
                             const std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel>& selection,
                             const ZRMXOutputSelector& output)
    {
        OutputView* strip = overlay->selectOutputPage()->localOutputView();
        Click(strip->devicePopoverButton()->nameButton());
        ZRMXPopoverView* popover = selection->popover();
        ASSERT_NE(nullptr, popover);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        const std::vector<ZRMXOutputSelector>& outputs = selection->outputs();
        const auto it = std::find(outputs.begin(), outputs.end(), output);
        ASSERT_NE(outputs.end(), it) << output.GetName();
        ZRMXSelectionListView* list = selection->view()->listView();
        const QModelIndex index = list->model()->index(static_cast<int>(it - outputs.begin()), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    }
    static ZRMXOutputSelector Speakers()
    {
        for (const ZRMXOutputSelector& output :
             engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
            if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
                return output;
        ADD_FAILURE() << "no render device";
        return ZRMXOutputSelector();
    }

    static QString ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The texts the controller received from `from` on.
    Texts TextsFrom(size_t from) const
    {
        Texts texts;
        for (size_t i = from; i < client->texts.size(); ++i)
            texts.push_back(client->texts[i].toStdString());
        return texts;
    }
    static size_t CountWith(const Texts& texts, const std::string& part)
    {
        return static_cast<size_t>(std::count_if(
            texts.begin(), texts.end(), [&](const std::string& text) { return text.find(part) != std::string::npos; }));
    }
    // An "outputMixerChanged" of the main view model's outputs among the
    // texts: the stream mix is there (the wizard's source has none, so it
    // would read 0 and false).
    static void ExpectMainOutputsAnnounced(const Texts& texts)
    {
        size_t mixes = 0;
        for (const std::string& text : texts)
        {
            if (text.find("\"outputMixerChanged\"") == std::string::npos)
                continue;
            ++mixes;
            EXPECT_EQ(std::string::npos, text.find("\"streamVolumeOut\":0}")) << text;
        }
        EXPECT_GE(mixes, 1u);
    }
    // Sends the request, then a marker; what came before the marker's answer.
    Texts Exchange(const std::string& request)
    {
        const size_t before = client->texts.size();
        client->socket().sendTextMessage(QString::fromStdString(request));
        client->socket().sendTextMessage(
            QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"getMicrophoneState\",\"id\":999}"));
        Texts texts;
        const bool answered = websockettest::WaitUntil(
            [&]
            {
                texts.clear();
                for (size_t i = before; i < client->texts.size(); ++i)
                {
                    if (client->texts[i].contains(QStringLiteral("\"id\":999")))
                        return true;
                    texts.push_back(client->texts[i].toStdString());
                }
                return false;
            });
        EXPECT_TRUE(answered) << "the marker request was not answered";
        return texts;
    }
    // The answer to the request with the id, the notifications that came
    // meanwhile left out; empty when none came.
    std::string AnswerTo(const std::string& request, int id)
    {
        const std::string tag = "\"id\":" + std::to_string(id) + ",";
        for (const std::string& text : Exchange(request))
            if (text.find(tag) != std::string::npos)
                return text;
        return std::string();
    }

    MainViewModel* viewModel = nullptr;
    ZRMXWebsocketServerEventManager* server = nullptr;
    std::unique_ptr<websockettest::TestClient> client;
    bool mSavedTestMode = false;
    mixora::test::EngineDispatchThreads mDispatchThreads;
};

TEST_F(MainViewModelFirstStart, TheWizardRunsWithTheServerAndSavesOnceAtItsEnd)
{
    viewModel = MainViewModel::instance();
    MainWindow* window = viewModel->mainWindow();
    ASSERT_NE(nullptr, window);
    window->resize(1100, 600);
    viewModel->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The wizard comes after the load attempts, over the covered window.
    ASSERT_TRUE(RunUntil([this] { return WizardOverlay() != nullptr; }));
    ZRMXFirstStartWizardOverlayView* overlay = WizardOverlay();
    ASSERT_TRUE(RunUntil([&] { return overlay->isVisible(); }));
    EXPECT_GE(viewModel->wizardLoadAttemptsMade(), 1);
    EXPECT_TRUE(viewModel->isFirstStartWizardRunning());
    const std::shared_ptr<ZRMXFirstStartWizardViewModel> wizard = viewModel->firstStartWizardViewModel();
    ASSERT_NE(nullptr, wizard);
    EXPECT_EQ(overlay, wizard->overlay());
    EXPECT_FALSE(window->localMixOutputView()->volumeSlider()->isEnabled()) << "the window stayed usable";
    // Start with login is on from the first start: the Run value of the
    // simulated registry names this program, quoted, in the background.
    std::string runValue;
    EXPECT_TRUE(mixora::sim::RegistryGetString(mixora::sim::RegRoot::CurrentUser,
                                               "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Mixora",
                                               runValue));
    EXPECT_EQ("\"" + ZRQTApplicationInformation::executablePath() + "\" -runinbk", runValue);

    // The controller heard the whole state once more, then reads the
    // wizard's mixer: no stream mix, no switching, output changes
    // unanswered.
    // The main view model announced its own state before it handed the
    // server to the wizard: its outputs, stream mix included, and its
    // microphone panel (the last of the announcement).
    ASSERT_TRUE(
        websockettest::WaitUntil([this] { return CountWith(TextsFrom(0), "\"microphoneSettingsChanged\"") > 0; }));
    const Texts announced = TextsFrom(0);
    EXPECT_GE(CountWith(announced, "\"channelsChanged\""), 1u);
    EXPECT_GE(CountWith(announced, "\"microphoneStateChanged\""), 1u);
    EXPECT_GE(CountWith(announced, "\"monitorSwitchOutputChanged\""), 1u);
    ExpectMainOutputsAnnounced(announced);
    const Texts monitoring = Exchange("{\"jsonrpc\":\"2.0\",\"method\":\"getMonitoringState\",\"id\":1}");
    ASSERT_EQ(1u, monitoring.size());
    EXPECT_NE(std::string::npos, monitoring[0].find("\"isStreamOutMuted\":false")) << monitoring[0];
    EXPECT_NE(std::string::npos, monitoring[0].find("\"streamVolumeOut\":0}")) << monitoring[0];
    EXPECT_EQ((Texts{"{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}"}),
              Exchange("{\"jsonrpc\":\"2.0\",\"method\":\"switchMonitoring\",\"id\":2,"
                       "\"params\":{\"switchState\":\"StreamMix\"}}"));
    EXPECT_EQ(Texts{}, Exchange("{\"jsonrpc\":\"2.0\",\"method\":\"setOutputMixer\",\"id\":3,\"params\":"
                                "{\"localVolumeOut\":50,\"isLocalOutMuted\":false,\"streamVolumeOut\":80,"
                                "\"isStreamOutMuted\":true}}"));

    // The user walks the wizard; nothing is written on the way.
    ClickGetStarted(overlay);
    ASSERT_EQ(1, wizard->currentPage());
    ChooseOutput(overlay, wizard->localMixOutputSelectionViewModel(), Speakers());
    ASSERT_EQ(2, wizard->pageStep(1));
    wizard->localMixOutputSelectionViewModel()->closePopover();
    Click(overlay->buttonNext());
    ASSERT_EQ(2, wizard->currentPage());
    Click(overlay->buttonNext());
    ASSERT_EQ(3, wizard->currentPage());
    EXPECT_FALSE(QFile::exists(SettingsFile())) << "saved during the wizard";
    EXPECT_TRUE(viewModel->isFirstStartWizardRunning());

    // NEXT on the last page: one save, the server back on the main view
    // model, the whole state announced again, the closing page.
    const size_t beforeEnd = client->texts.size();
    Click(overlay->buttonNext());
    EXPECT_FALSE(viewModel->isFirstStartWizardRunning());
    ASSERT_TRUE(QFile::exists(SettingsFile()));
    EXPECT_FALSE(engine()->GetNoSettingsFileAvailable());
    // The file as the wizard's end wrote it (each save replaces the file).
    const QFileInfo saved(SettingsFile());
    const QDateTime savedAt = saved.lastModified();
    const QString savedText = ReadAll(SettingsFile());
    EXPECT_TRUE(savedText.contains(QStringLiteral("Mixora Engine Settings")));
    EXPECT_TRUE(presenter().isWizardFinishedOverlay());
    EXPECT_EQ(nullptr, viewModel->firstStartWizardViewModel());
    ASSERT_TRUE(
        websockettest::WaitUntil([&] { return CountWith(TextsFrom(beforeEnd), "\"microphoneSettingsChanged\"") > 0; }));
    const Texts announcedAtTheEnd = TextsFrom(beforeEnd);
    EXPECT_GE(CountWith(announcedAtTheEnd, "\"channelsChanged\""), 1u);
    EXPECT_GE(CountWith(announcedAtTheEnd, "\"microphoneStateChanged\""), 1u);
    EXPECT_GE(CountWith(announcedAtTheEnd, "\"monitorSwitchOutputChanged\""), 1u);
    ExpectMainOutputsAnnounced(announcedAtTheEnd);
    const Texts monitoringAfter = Exchange("{\"jsonrpc\":\"2.0\",\"method\":\"getMonitoringState\",\"id\":4}");
    ASSERT_EQ(1u, monitoringAfter.size());
    EXPECT_EQ(std::string::npos, monitoringAfter[0].find("\"streamVolumeOut\":0}")) << monitoringAfter[0];
    EXPECT_NE(std::string::npos, Exchange("{\"jsonrpc\":\"2.0\",\"method\":\"setOutputMixer\",\"id\":5,\"params\":"
                                          "{\"localVolumeOut\":50,\"isLocalOutMuted\":false,"
                                          "\"streamVolumeOut\":80,\"isStreamOutMuted\":false}}")
                                     .at(0)
                                     .find("\"id\":5"));
    // The wizard's view model went once its signal had been delivered.
    EXPECT_TRUE(RunUntil([&] { return wizard.use_count() == 1; }));
    EXPECT_FALSE(viewModel->updateTimer()->isActive());

    // "SETUP COMPLETE" uncovers the window and arms the first check.
    auto* complete = presenter().currentOverlay->findChild<QPushButton*>(QStringLiteral("missionCompleteButton"));
    Click(complete);
    EXPECT_FALSE(presenter().hasOverlay());
    EXPECT_TRUE(window->localMixOutputView()->volumeSlider()->isEnabled());
    EXPECT_TRUE(viewModel->updateTimer()->isActive());
    EXPECT_EQ(5000, viewModel->updateTimer()->interval());
    EXPECT_FALSE(viewModel->channelListViewModel()->channels().empty());

    // Nothing wrote the file again after the wizard's save.
    EXPECT_EQ(savedAt, QFileInfo(SettingsFile()).lastModified());
    EXPECT_EQ(savedText, ReadAll(SettingsFile()));
}

// The load attempts before the wizard are spaced through the event loop:
// the window and the control server go on meanwhile, and nothing of the
// wizard comes before the attempts end. Here the engine has no microphone
// to build its first settings from, so every attempt finds no channel: the
// tenth ends the series, and with the no-microphone overlay over the
// window the wizard waits for the microphone; plugged in, the next decision
// starts the wizard.
TEST_F(MainViewModelFirstStart, LoadAttemptsAreSpacedAndTheWizardComesAfterTheirEnd)
{
    Unplug();
    ASSERT_FALSE(engine()->IsMicrophoneConnected());
    viewModel = MainViewModel::instance();
    ASSERT_TRUE(RunUntil([this] { return !viewModel->isStartupRetryRunning(); }));
    viewModel->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewModel->mainWindow()));
    ASSERT_TRUE(presenter().isNoMicrophoneOverlay());

    int ticks = 0;
    bool wizardDuringAttempts = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&]
                     {
                         ++ticks;
                         const int made = viewModel->wizardLoadAttemptsMade();
                         if (made > 0 && made < 10 && viewModel->firstStartWizardViewModel() != nullptr)
                             wizardDuringAttempts = true;
                     });
    ticker.start(1);

    viewModel->showFirstStartWizardOverlay();
    EXPECT_EQ(1, viewModel->wizardLoadAttemptsMade()) << "the attempts ran in one go";
    EXPECT_TRUE(viewModel->isFirstStartWizardRunning());
    // The GUI thread runs its events between the attempts (a controller
    // gets no answer here: no mixer configuration could be loaded).
    const int ticksAtTheStart = ticks;
    ASSERT_TRUE(RunUntil([this] { return viewModel->wizardLoadAttemptsMade() == 10; }));
    const int ticksAtTheEnd = ticks;
    // No eleventh attempt comes, and no wizard over the missing microphone.
    ASSERT_TRUE(RunUntil([&] { return ticks >= ticksAtTheEnd + 3 * kFirstStartSettleDelayMs; }));
    EXPECT_EQ(10, viewModel->wizardLoadAttemptsMade());
    EXPECT_GE(ticksAtTheEnd - ticksAtTheStart, 9) << "the GUI thread waited between the attempts";
    EXPECT_TRUE(presenter().isNoMicrophoneOverlay());
    EXPECT_EQ(nullptr, viewModel->firstStartWizardViewModel());
    EXPECT_FALSE(wizardDuringAttempts);
    EXPECT_FALSE(QFile::exists(SettingsFile()));

    // The microphone arrives: the wizard follows its decision.
    Plug();
    ASSERT_TRUE(RunUntil([this] { return WizardOverlay() != nullptr; }));
    ticker.stop();
    EXPECT_FALSE(wizardDuringAttempts);
    EXPECT_GT(viewModel->wizardLoadAttemptsMade(), 10);
    ASSERT_NE(nullptr, viewModel->firstStartWizardViewModel());
    EXPECT_FALSE(viewModel->firstStartWizardViewModel()->inputMixerViewModels().empty());
    const std::string monitoring = AnswerTo("{\"jsonrpc\":\"2.0\",\"method\":\"getMonitoringState\",\"id\":7}", 7);
    EXPECT_NE(std::string::npos, monitoring.find("\"streamVolumeOut\":0}")) << monitoring;
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

// The microphone unplugged while the wizard is shown: the no-microphone
// overlay takes the wizard's place, the control server reads the main view
// model again and nothing is saved; plugged in again, the wizard starts
// afresh and the server reads it.
TEST_F(MainViewModelFirstStart, UnpluggingDuringTheWizardHandsTheServerBackAndPluggingInStartsItAgain)
{
    viewModel = MainViewModel::instance();
    viewModel->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewModel->mainWindow()));
    ASSERT_TRUE(RunUntil([this] { return WizardOverlay() != nullptr && viewModel->firstStartWizardViewModel(); }));
    std::weak_ptr<ZRMXFirstStartWizardViewModel> first = viewModel->firstStartWizardViewModel();
    const std::string monitoringRequest = "{\"jsonrpc\":\"2.0\",\"method\":\"getMonitoringState\",\"id\":8}";
    EXPECT_NE(std::string::npos, AnswerTo(monitoringRequest, 8).find("\"streamVolumeOut\":0}"));

    // The controller hears that the microphone went and what the channels
    // are now, from the main view model that the server reads again.
    const size_t beforeUnplug = client->texts.size();
    Unplug();
    ASSERT_TRUE(RunUntil([this] { return presenter().isNoMicrophoneOverlay(); }));
    const std::string gone = "{\"jsonrpc\":\"2.0\",\"method\":\"microphoneStateChanged\",\"params\":"
                             "{\"isMicrophoneConnected\":false}}";
    EXPECT_TRUE(websockettest::WaitUntil([&] { return CountWith(TextsFrom(beforeUnplug), gone) > 0; }))
        << "no microphoneStateChanged reached the controller";
    EXPECT_TRUE(websockettest::WaitUntil([&] { return CountWith(TextsFrom(beforeUnplug), "\"channelsChanged\"") > 0; }))
        << "no channelsChanged reached the controller";
    EXPECT_EQ(0u, CountWith(TextsFrom(beforeUnplug), "\"isMicrophoneConnected\":true"));
    EXPECT_NE(std::string::npos,
              AnswerTo("{\"jsonrpc\":\"2.0\",\"method\":\"getMicrophoneState\",\"id\":9}", 9)
                  .find("\"isMicrophoneConnected\":false"));
    ASSERT_TRUE(RunUntil([&] { return first.expired(); })) << "the wizard's view model stayed";
    EXPECT_EQ(nullptr, viewModel->firstStartWizardViewModel());
    const std::string mainMonitoring = AnswerTo(monitoringRequest, 8);
    EXPECT_NE(std::string::npos, mainMonitoring.find("\"streamVolumeOut\":"));
    EXPECT_EQ(std::string::npos, mainMonitoring.find("\"streamVolumeOut\":0}")) << mainMonitoring;
    EXPECT_FALSE(QFile::exists(SettingsFile())) << "saved when the microphone went during the wizard";

    Plug();
    ASSERT_TRUE(RunUntil([this] { return WizardOverlay() != nullptr && viewModel->firstStartWizardViewModel(); }));
    EXPECT_TRUE(viewModel->isFirstStartWizardRunning());
    EXPECT_EQ(0, viewModel->firstStartWizardViewModel()->currentPage());
    EXPECT_NE(std::string::npos, AnswerTo(monitoringRequest, 8).find("\"streamVolumeOut\":0}"));
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

} // namespace main_view_model_first_start_test
