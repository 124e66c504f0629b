// The main view model as the control server's data source, on the simulated
// machine with its window shown and a controller on a real loopback socket:
// the server is started by the construction with the main view model as its
// source and announces nothing; the source hands out the window's own view
// models; a controller's change is answered alone, the same change made in
// the window is notified once; the window's quit stops the server.

#include "InputMixerViewModel.h"
#include "LocalMixOutputSelectionView.h"
#include "MainModel.h"
#include "MainViewModel.h"
#include "MainWindow.h"
#include "MicSettingsViewModel.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXMessageBox.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionListView.h"
#include "ZRMXVolumeSlider.h"
#include "ZRMXWebsocketServerEventManager.h"

#include "../../core/models/support/ZRMXServiceOnEngine.h"
#include "support/ControlServerClient.h"
#include "support/EventWait.h"
#include "support/ModalHelper.h"
#include "support/ViewModelsTestApplication.h"
#include "websocket/server/support/WebsocketServerTestSupport.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace main_view_model_control_server_test
{

using mixora::apptest::ModalHelper;
using mixora::apptest::RunUntil;
using ZRMX_Settings::ZRMXOutputSelector;
using Texts = std::vector<std::string>;

constexpr int kMarkerId = 424242;

// Where the fader's handle sits for the value.
QPoint HandleAt(ZRMXVolumeSlider* fader, int value)
{
    QStyleOptionSlider option;
    option.initFrom(fader);
    option.orientation = fader->orientation();
    option.upsideDown =
        fader->orientation() == Qt::Horizontal ? fader->invertedAppearance() : !fader->invertedAppearance();
    option.minimum = fader->minimum();
    option.maximum = fader->maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
    return fader->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, fader).center();
}

// The user takes the handle and drops it at the value in one move.
void DragFaderTo(ZRMXVolumeSlider* fader, int value)
{
    const QPoint grip = HandleAt(fader, fader->value());
    QTest::mousePress(fader, Qt::LeftButton, {}, grip);
    const QPoint target = HandleAt(fader, value);
    QTest::mouseMove(fader, target);
    QTest::mouseRelease(fader, Qt::LeftButton, {}, target);
}

class MainViewModelControlServer : public ZRMXServiceOnEngine
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        ZRMXServiceOnEngine::SetUp();
        ASSERT_TRUE(service()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        viewModel = MainViewModel::instance();
        window = viewModel->mainWindow();
        ASSERT_NE(nullptr, window);
        window->enableControls(true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        server = ZRMXWebsocketServerEventManager::instance();
        ASSERT_NO_FATAL_FAILURE(mixora::test::ConnectControlClient(server, client));
    }
    void TearDown() override
    {
        client.reset();
        if (window != nullptr)
            window->hide();
        ZRMXServiceOnEngine::TearDown();
    }

    static std::string Request(const std::string& method, int id, const std::string& params = std::string())
    {
        std::string text = "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"id\":" + std::to_string(id);
        if (!params.empty())
            text += ",\"params\":" + params;
        return text + "}";
    }

    // Runs the step, then sends the marker request; answers what came before
    // the marker's answer.
    Texts During(const std::function<void()>& step)
    {
        const size_t before = client->texts.size();
        step();
        Texts texts;
        EXPECT_TRUE(client->textsUntilMarker(before, kMarkerId, texts)) << "the marker request was not answered";
        return texts;
    }
    Texts Exchange(const std::string& request)
    {
        return During([&] { client->socket().sendTextMessage(QString::fromStdString(request)); });
    }

    static size_t CountWith(const Texts& texts, const std::string& part)
    {
        size_t count = 0;
        for (const std::string& text : texts)
            count += text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    MainViewModel* viewModel = nullptr;
    MainWindow* window = nullptr;
    ZRMXWebsocketServerEventManager* server = nullptr;
    std::unique_ptr<websockettest::TestClient> client;
};

TEST_F(MainViewModelControlServer, TheServerListensWithTheWindowsViewModelsAndAnnouncesNothing)
{
    // Nothing came before the first request: controllers poll.
    EXPECT_TRUE(client->texts.empty());
    EXPECT_TRUE(During([] {}).empty());

    // The data source hands out the window's own view models.
    const std::shared_ptr<ZRMXChannelListViewModel> channels = viewModel->channelListViewModel();
    ASSERT_TRUE(channels);
    EXPECT_EQ(channels->channels(), viewModel->inputMixerViewModels());
    EXPECT_FALSE(viewModel->inputMixerViewModels().empty());
    EXPECT_EQ(channels->micSettingsViewModel(), viewModel->micSettingsViewModel());
    ASSERT_TRUE(viewModel->localOutputViewModel());
    ASSERT_TRUE(viewModel->streamOutputViewModel());
    ASSERT_TRUE(viewModel->localMixOutputSelectionViewModel());
    EXPECT_EQ(viewModel->localMixOutputSelectionViewModel()->currentOutput(),
              viewModel->localOutputViewModel()->output());

    // What a controller reads is the engine's state through them.
    const Texts state = Exchange(Request("getSwitchState", 7));
    ASSERT_EQ(1u, state.size());
    const std::string expected =
        viewModel->monitorOutputType() == MonitorOutputTypeStreamMix ? "StreamMix" : "LocalMix";
    EXPECT_NE(std::string::npos, state.front().find("\"switchState\":\"" + expected + "\"")) << state.front();
}

TEST_F(MainViewModelControlServer, AControllersChangeIsAnsweredAloneAndTheSameDragInTheWindowIsNotifiedOnce)
{
    const std::shared_ptr<OutputViewModel> local = viewModel->localOutputViewModel();
    const std::shared_ptr<OutputViewModel> stream = viewModel->streamOutputViewModel();
    ASSERT_TRUE(local && stream);
    // The notifications of the starting state are taken first.
    During(
        [&]
        {
            local->setVolume(30);
            local->setMuted(false);
            stream->setMuted(false);
        });
    const int streamVolume = stream->volume();

    // The controller's change: its answer and nothing else.
    const Texts answered = Exchange(Request("setOutputMixer", 40,
                                            "{\"localVolumeOut\":45,\"isLocalOutMuted\":false,\"streamVolumeOut\":" +
                                                std::to_string(streamVolume) + ",\"isStreamOutMuted\":false}"));
    ASSERT_EQ(1u, answered.size()) << answered.back();
    EXPECT_NE(std::string::npos, answered.front().find("\"id\":40")) << answered.front();
    EXPECT_NE(std::string::npos, answered.front().find("\"localVolumeOut\":45")) << answered.front();
    EXPECT_EQ(0u, CountWith(answered, "outputMixerChanged"));
    EXPECT_EQ(45, local->volume());
    ZRMXVolumeSlider* fader = window->localMixOutputView()->volumeSlider();
    ASSERT_NE(nullptr, fader);
    EXPECT_EQ(45, fader->value());

    // The same kind of change by the user's drag in the window: one
    // notification with the new value.
    const Texts notified = During([&] { DragFaderTo(fader, 60); });
    ASSERT_EQ(1u, notified.size()) << (notified.empty() ? std::string() : notified.back());
    EXPECT_NE(std::string::npos, notified.front().find("\"method\":\"outputMixerChanged\"")) << notified.front();
    const int dropped = fader->value();
    EXPECT_GT(dropped, 45);
    EXPECT_NE(std::string::npos, notified.front().find("\"localVolumeOut\":" + std::to_string(dropped)))
        << notified.front();
    EXPECT_EQ(dropped, local->volume());
}

// Capture devices changed without any change for the mixer: nothing is
// reconfigured, and controllers still hear the channels again.
TEST_F(MainViewModelControlServer, ACaptureDeviceChangeWithoutChangeStillAnnouncesTheChannels)
{
    // A first pass marks the saved channels whose devices this machine lacks.
    During([this] { viewModel->processDeviceNotification(ZRMXDeviceNotificationOtherDevice); });
    const int queued = viewModel->reconfigurationsQueued();
    const Texts announced = During([this] { viewModel->processDeviceNotification(ZRMXDeviceNotificationOtherDevice); });
    EXPECT_EQ(queued, viewModel->reconfigurationsQueued());
    EXPECT_GE(CountWith(announced, "\"method\":\"channelsChanged\""), 1u);
}

// The microphone's headphones asked for while direct monitoring is on, by a
// controller or by the user in the window's output popover: the
// double-monitoring question shows, its answer decides the output (the
// previous one on Cancel), and what the controllers hear names the output
// kept: the controller's answer, or "localMonitorOutputChanged" for the
// window's choice (a controller's own request is answered, not notified).
TEST_F(MainViewModelControlServer, TheHeadphonesAskedForWithDirectMonitoringOnFollowTheUsersAnswer)
{
    const std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> selection =
        viewModel->localMixOutputSelectionViewModel();
    const std::shared_ptr<ZRMXChannelListViewModel> channels = viewModel->channelListViewModel();
    ASSERT_TRUE(selection && channels && channels->micSettingsViewModel() && channels->mainMicrophoneInput());
    const ZRMXOutputSelector headphones = engine()->GetMainMicrophoneOutput();
    ZRMXOutputSelector speakers;
    for (const ZRMXOutputSelector& output :
         engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            speakers = output;
    ASSERT_FALSE(speakers.GetName().empty()) << "no render device";
    const QStringList question{QStringLiteral("Double monitoring detected"),
                               QStringLiteral("Monitoring via the built-in headphone jack will result in audio "
                                              "doubling."),
                               QStringLiteral("Monitor"), QStringLiteral("Cancel")};
    // The user picks the headphones' row in the monitor strip's popover.
    const auto pickInTheWindow = [&]
    {
        QWidget* button = window->localMixOutputView()->devicePopoverButton()->nameButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ZRMXPopoverView* popover = selection->popover();
        ASSERT_NE(nullptr, popover);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        const std::vector<ZRMXOutputSelector>& outputs = selection->outputs();
        const auto it = std::find(outputs.begin(), outputs.end(), headphones);
        ASSERT_NE(outputs.end(), it);
        ZRMXSelectionListView* list = selection->view()->listView();
        const QModelIndex index = list->model()->index(static_cast<int>(it - outputs.begin()), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    };
    struct Case
    {
        bool fromTheWindow;
        const char* answer;
        bool headphonesKept;
    };
    for (const Case& c : {Case{false, "Cancel", false}, Case{false, "Monitor", true}, Case{true, "Cancel", false},
                          Case{true, "Monitor", true}})
    {
        SCOPED_TRACE(std::string(c.fromTheWindow ? "window, " : "controller, ") + c.answer);
        // The monitor mix plays to the speakers; the microphone is heard
        // directly in its headphones.
        During(
            [&]
            {
                selection->closePopover();
                selection->selectOutput(speakers);
                channels->micSettingsViewModel()->setMicPcRatio(60, true);
                channels->mainMicrophoneInput()->setLocalMuted(false);
            });
        ASSERT_EQ(speakers, selection->currentOutput());
        ZRMXMessageBox::takeAskedTexts();

        const ZRMXOutputSelector& kept = c.headphonesKept ? headphones : speakers;
        const ZRMXOutputSelector& other = c.headphonesKept ? speakers : headphones;
        ModalHelper answer(QString::fromLatin1(c.answer));
        const Texts texts =
            c.fromTheWindow
                ? During(pickInTheWindow)
                : Exchange(Request("setMonitorMixOutput", 70, "{\"monitorMix\":\"" + headphones.GetName() + "\"}"));
        EXPECT_TRUE(answer.handled());
        EXPECT_EQ(question, ZRMXMessageBox::takeAskedTexts());
        EXPECT_EQ(kept, selection->currentOutput());
        EXPECT_EQ(kept, viewModel->localOutputViewModel()->output());
        const std::string keptName = "\"monitorMix\":\"" + kept.GetName() + "\"";
        const std::string otherName = "\"monitorMix\":\"" + other.GetName() + "\"";
        EXPECT_EQ(0u, CountWith(texts, otherName)) << ::testing::PrintToString(texts);
        if (c.fromTheWindow)
        {
            EXPECT_GE(CountWith(texts, "\"method\":\"localMonitorOutputChanged\""), 1u)
                << ::testing::PrintToString(texts);
            EXPECT_EQ(CountWith(texts, "localMonitorOutputChanged"), CountWith(texts, keptName))
                << ::testing::PrintToString(texts);
        }
        else
        {
            EXPECT_EQ((Texts{"{\"id\":70,\"jsonrpc\":\"2.0\",\"result\":{" + keptName + "}}"}), texts);
        }
    }
}

TEST_F(MainViewModelControlServer, TheListenSwitchIsNotifiedAndTheWindowsQuitStopsTheServer)
{
    const MonitorOutputType other = viewModel->monitorOutputType() == MonitorOutputTypeStreamMix
                                        ? MonitorOutputTypeLocalMix
                                        : MonitorOutputTypeStreamMix;
    QSignalSpy typeChanges(viewModel, &ZRMXWebSocketDatasourceBase::outputTypeChanged);
    const Texts switched = During([&] { viewModel->setOutputType(other); });
    ASSERT_EQ(1, typeChanges.count());
    EXPECT_EQ(other, typeChanges.front().at(0).value<MonitorOutputType>());
    EXPECT_EQ(other, viewModel->monitorOutputType());
    EXPECT_EQ(1u, CountWith(switched, "monitorSwitchOutputChanged")) << (switched.empty() ? "" : switched.front());

    // The quit asked for by the window shuts the control server down.
    emit window->applicationShouldQuit();
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(client->waitForDisconnect());
}

} // namespace main_view_model_control_server_test
