// mixora: one-process-per-test (each case builds a main window, whose actions the process's tray menu keeps)
// The first-start wizard over the real models on the simulated machine,
// started as on a first start (no settings file): the overlay shown by the
// overlay presenter over the main window, driven by the user's clicks on its
// buttons, on the output strip's device button and the output popover's
// rows, and on a free slot of the channel list; the double-monitoring
// question over the wizard; and the wizard as the control server's data
// source.

#include "ZRMXFirstStartWizardViewModel.h"

#include "InputMixerView.h"
#include "InputMixerViewModel.h"
#include "LocalMixOutputSelectionView.h"
#include "MainModel.h"
#include "MainWindow.h"
#include "MicSettingsView.h"
#include "MicSettingsViewModel.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "SelectionListViewModel.h"
#include "ZRMXAddInputMixerView.h"
#include "ZRMXAddInputMixerViewModel.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXCoreCodeHelper.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXFirstStartAddFirstChannelPage.h"
#include "ZRMXFirstStartAllChannelsPage.h"
#include "ZRMXFirstStartSelectOutputPage.h"
#include "ZRMXFirstStartWelcomePage.h"
#include "ZRMXFirstStartWizardModel.h"
#include "ZRMXFirstStartWizardOverlayView.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXMessageBox.h"
#include "ZRMXMixerConfigurationService.h"
#include "ZRMXOverlayPresenter.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionListView.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRMXViewHelpers.h"
#include "ZRMXVolumeSlider.h"
#include "ZRMXWebsocketServerEventManager.h"
#include "ZRQTSVGIconButton.h"

#include "support/EventWait.h"
#include "support/FirstStartEngineFixture.h"
#include "support/ModalHelper.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"
#include "websocket/server/support/WebsocketServerTestSupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace first_start_wizard_view_model_test
{

using mixora::apptest::ModalHelper;
using mixora::apptest::RunUntil;
using ZRMX_Settings::ZRMXInputSelector;
using ZRMX_Settings::ZRMXOutputSelector;

// The engine on the default simulated machine started without a settings
// file, its mixers configured from the layout it made; the main model over
// it; the main window shown with the wizard overlay the presenter put over
// it; and the wizard's view model set up as the main view model sets it up.
class FirstStartWizard : public mixora::test::FirstStartEngineFixture
{
protected:
    static void SetUpTestSuite() { StartEngineWithoutSettings(); }
    static void TearDownTestSuite() { StopEngine(); }

    void SetUp() override
    {
        ASSERT_TRUE(mEmptyFolder.isValid());
        mixora::sim::SetRoamingAppDataFolder(mEmptyFolder.path().toStdString());
        engine()->StopMixing();
        if (!engine()->IsMicrophoneConnected())
            Plug();
        ASSERT_TRUE(engine()->IsMicrophoneConnected());
        ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed = false;
        ZRMXMessageBox::takeAskedTexts();

        mainModel = std::make_unique<MainModel>();
        mainModel->loadSettings(true);
        ASSERT_TRUE(engine()->GetNoSettingsFileAvailable());
        ASSERT_TRUE(mainModel->isLoaded());
        ASSERT_TRUE(service()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        mainModel->channelListModel()->rebuild();
        ASSERT_FALSE(mainModel->channelListModel()->inputModels().empty());

        window = std::make_unique<MainWindow>();
        window->resize(1100, 600);
        window->move(20, 20);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        presenter = std::make_unique<ZRMXOverlayPresenter>(window.get(), nullptr);
        overlay = presenter->showFirstStartWizardOverlay();
        ASSERT_NE(nullptr, overlay);
        reader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
        wizard = std::make_shared<ZRMXFirstStartWizardViewModel>();
        wizard->setup(mainModel->firstStartWizardModel(), overlay, reader);
        ASSERT_TRUE(RunUntil([this] { return overlay->isVisible(); }));
    }
    void TearDown() override
    {
        wizard.reset();
        presenter.reset();
        window.reset();
        reader.reset();
        mainModel.reset();
        ZRMXCoreCodeHelper::instance()->localMicUnmuteAlertSuppressed = false;
        MicrophoneEngineFixture::TearDown();
    }

    static ZRMXMixerConfigurationService* service() { return ZRMXMixerConfigurationService::instance(); }
    static ZRMXOutputSelector Headphones() { return engine()->GetMainMicrophoneOutput(); }
    static ZRMXOutputSelector EngineOutput() { return service()->getOutput(ZRMXMixerTypeLocal); }
    // A render device of the machine (not the microphone's headphones).
    static ZRMXOutputSelector Speakers()
    {
        for (const ZRMXOutputSelector& output :
             engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
            if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
                return output;
        ADD_FAILURE() << "no render device";
        return ZRMXOutputSelector();
    }

    std::shared_ptr<ZRMXLocalMixOutputSelectionViewModel> Selection() const
    {
        return wizard->localMixOutputSelectionViewModel();
    }
    static void Click(QWidget* widget)
    {
        ASSERT_NE(nullptr, widget);
        ASSERT_TRUE(RunUntil([&] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void ClickNext() { Click(overlay->buttonNext()); }
    void ClickBack() { Click(overlay->buttonBack()); }
    // "GET STARTED" on the welcome page.
    void ClickGetStarted()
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
    // The device button of the select-output page's strip opens the output
    // popover; the row of the output is clicked in it.
    void ChooseOutput(const ZRMXOutputSelector& output)
    {
        OutputView* strip = overlay->selectOutputPage()->localOutputView();
        ASSERT_EQ(strip, overlay->currentLocalOutputView());
        Click(strip->devicePopoverButton()->nameButton());
        ZRMXPopoverView* popover = Selection()->popover();
        ASSERT_NE(nullptr, popover);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        const std::vector<ZRMXOutputSelector>& outputs = Selection()->outputs();
        const auto it = std::find(outputs.begin(), outputs.end(), output);
        ASSERT_NE(outputs.end(), it) << output.GetName();
        ZRMXSelectionListView* list = Selection()->view()->listView();
        const QModelIndex index = list->model()->index(static_cast<int>(it - outputs.begin()), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    }
    bool PopoverOpen() const
    {
        ZRMXPopoverView* popover = Selection()->popover();
        return popover != nullptr && popover->isVisible();
    }
    // Opens the add-input popover from the first free slot of the
    // add-first-channel page.
    void OpenAddInputPopover()
    {
        ZRMXChannelListView* row = overlay->addFirstChannelPage()->channelListView();
        ASSERT_EQ(row, overlay->currentChannelListView());
        ZRMXInputPlaceholderView* placeholder = nullptr;
        ASSERT_TRUE(RunUntil(
            [&]
            {
                placeholder = row->placeholderAt(0);
                if (placeholder == nullptr)
                    return false;
                row->ensureWidgetVisible(placeholder, 0, 0);
                return placeholder->isVisible();
            }));
        QTest::mouseMove(row->widget(), QPoint(4, 4));
        QTest::mouseMove(placeholder, QPoint(70, 120));
        ASSERT_TRUE(RunUntil([&] { return placeholder->isHighlighted(); }));
        Click(placeholder->addButton());
        const std::shared_ptr<ZRMXAddInputMixerViewModel> add = wizard->channelListViewModel()->addInputViewModel();
        ASSERT_NE(nullptr, add->popover());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(add->popover()));
    }
    // Adds a capture device no channel uses from the first free slot of the
    // add-first-channel page.
    void AddFirstChannel()
    {
        OpenAddInputPopover();
        if (HasFatalFailure())
            return;
        const std::shared_ptr<ZRMXAddInputMixerViewModel> add = wizard->channelListViewModel()->addInputViewModel();
        const std::vector<ZRMXInputSelector> ordered = ZRMXViewHelpers::orderInputs(add->offeredInputs());
        ASSERT_FALSE(ordered.empty());
        ZRMXSelectionListView* list = add->view()->listView();
        const QModelIndex index = list->model()->index(static_cast<int>(ordered.size()) - 1, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    }
    // The wizard at the page's step, and the overlay showing it.
    void ExpectAt(int page, int step)
    {
        EXPECT_EQ(page, wizard->currentPage());
        EXPECT_EQ(step, wizard->pageStep(page));
        EXPECT_EQ(step, overlay->step());
    }
    // Direct monitoring on (the mic/PC balance below 100) and the
    // microphone's channel heard in the monitor mix: the headphones would
    // double it.
    void TurnDirectMonitoringOn()
    {
        const std::shared_ptr<ZRMXChannelListViewModel> channels = wizard->channelListViewModel();
        ASSERT_NE(nullptr, channels->micSettingsViewModel());
        channels->micSettingsViewModel()->setMicPcRatio(60, true);
        ASSERT_NE(nullptr, channels->mainMicrophoneInput());
        channels->mainMicrophoneInput()->setLocalMuted(false);
    }

    QTemporaryDir mEmptyFolder;
    std::unique_ptr<MainModel> mainModel;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ZRMXOverlayPresenter> presenter;
    ZRMXFirstStartWizardOverlayView* overlay = nullptr;
    std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> reader;
    std::shared_ptr<ZRMXFirstStartWizardViewModel> wizard;
};

// The whole walk: each page's task advances its step, BACK and NEXT keep
// the step a page had reached, and NEXT on the last page finishes once.
TEST_F(FirstStartWizard, TheUsersTasksAdvanceThePagesSteps)
{
    QSignalSpy finished(wizard.get(), &ZRMXFirstStartWizardViewModel::wizardFinished);
    ExpectAt(0, 0);
    EXPECT_EQ(0, overlay->stackedWidget()->currentIndex());

    ClickGetStarted();
    ExpectAt(1, 1);
    EXPECT_FALSE(overlay->buttonNext()->isEnabled());
    OutputView* selectStrip = overlay->selectOutputPage()->localOutputView();
    EXPECT_EQ(selectStrip, wizard->localOutputViewModel()->view());
    // The strip names no device until the user picks one.
    EXPECT_EQ(QStringLiteral("Select output device"), selectStrip->devicePopoverButton()->name());
    const ZRMXOutputSelector before = EngineOutput();

    const ZRMXOutputSelector speakers = Speakers();
    ChooseOutput(speakers);
    ExpectAt(1, 2);
    EXPECT_TRUE(overlay->buttonNext()->isEnabled());
    EXPECT_TRUE(RunUntil([this] { return !PopoverOpen(); }));
    EXPECT_EQ(speakers.GetOutputId(), EngineOutput().GetOutputId());
    EXPECT_EQ(QString::fromStdString(speakers.GetName()), selectStrip->devicePopoverButton()->name());
    EXPECT_FALSE(before == speakers);
    // Choosing again keeps the step.
    ChooseOutput(Headphones());
    ExpectAt(1, 2);
    EXPECT_EQ(Headphones().GetOutputId(), EngineOutput().GetOutputId());
    Selection()->closePopover();

    ClickNext();
    ExpectAt(2, 3);
    ZRMXChannelListView* addRow = overlay->addFirstChannelPage()->channelListView();
    EXPECT_EQ(addRow, wizard->channelListViewModel()->view());
    EXPECT_EQ(overlay->addFirstChannelPage()->localOutputView(), wizard->localOutputViewModel()->view());
    const size_t channelsBefore = wizard->inputMixerViewModels().size();
    ASSERT_GT(channelsBefore, 0u);

    AddFirstChannel();
    ExpectAt(2, 4);
    EXPECT_EQ(2, wizard->currentPage());
    EXPECT_EQ(channelsBefore + 1, wizard->inputMixerViewModels().size());
    // The channels and the strip moved to the all-channels page.
    ZRMXChannelListView* allRow = overlay->allChannelsPage()->channelListView();
    EXPECT_EQ(allRow, wizard->channelListViewModel()->view());
    EXPECT_EQ(static_cast<int>(channelsBefore + 1), allRow->channelViews().size());
    EXPECT_EQ(overlay->allChannelsPage()->localOutputView(), wizard->localOutputViewModel()->view());

    ClickBack();
    ExpectAt(1, 2);
    EXPECT_EQ(selectStrip, wizard->localOutputViewModel()->view());
    ClickNext();
    ExpectAt(2, 4);
    EXPECT_EQ(allRow, wizard->channelListViewModel()->view());
    ClickNext();
    ExpectAt(3, 5);
    EXPECT_EQ(0, finished.count());

    ClickNext();
    EXPECT_EQ(1, finished.count());
    ExpectAt(3, 5);
}

// The machine names its channels' endpoints "System (Mixora System)" and so
// on; the channels that the first layout left out are offered in the fixed
// order all the same.
TEST_F(FirstStartWizard, TheAddChannelListOffersTheVirtualChannelsInTheirFixedOrder)
{
    ClickGetStarted();
    ChooseOutput(Speakers());
    ASSERT_TRUE(RunUntil([this] { return !PopoverOpen(); }));
    ClickNext();
    ExpectAt(2, 3);
    OpenAddInputPopover();
    const std::shared_ptr<SelectionListViewModel> list = wizard->channelListViewModel()->addInputViewModel()->list();
    ASSERT_NE(nullptr, list);
    std::vector<std::string> channels;
    for (int row = 0; row < list->rowCount(); ++row)
    {
        const QModelIndex index = list->index(row);
        if (row > 0 && index.data(SelectionListViewModel::SeparatorRole).toBool())
            break;
        channels.push_back(index.data(Qt::DisplayRole).toString().toStdString());
    }
    ASSERT_GE(channels.size(), 2u) << ::testing::PrintToString(channels);
    // The fixed order, less the channels that the layout uses.
    std::vector<std::string> expected = {"System", "Music", "Browser", "Voice Chat", "SFX", "Game", "Aux 1", "Aux 2"};
    for (const std::shared_ptr<InputMixerViewModel>& channel : wizard->inputMixerViewModels())
        expected.erase(std::remove(expected.begin(), expected.end(), channel->inputSelector().GetNameShort()),
                       expected.end());
    EXPECT_EQ(expected, channels);
}

// BACK is not offered on the select-output page; should it arrive there it
// changes nothing.
TEST_F(FirstStartWizard, BackOnTheSelectOutputPageChangesNothing)
{
    ClickGetStarted();
    ExpectAt(1, 1);
    EXPECT_FALSE(overlay->buttonBack()->isVisible());
    emit overlay->clickedBack();
    ExpectAt(1, 1);
    EXPECT_EQ(overlay->selectOutputPage(), overlay->stackedWidget()->currentWidget());
}

// A wizard whose model is gone builds nothing: its overlay stays on the
// welcome page and the control server finds no view models.
TEST_F(FirstStartWizard, WithoutAModelTheWizardStaysOnItsWelcomePage)
{
    wizard.reset();
    auto orphan = std::make_shared<ZRMXFirstStartWizardViewModel>();
    orphan->setup(std::weak_ptr<ZRMXFirstStartWizardModel>(), overlay, reader);
    ClickGetStarted();
    EXPECT_EQ(0, overlay->step());
    EXPECT_EQ(0, orphan->currentPage());
    EXPECT_TRUE(orphan->inputMixerViewModels().empty());
    EXPECT_EQ(nullptr, orphan->localOutputViewModel());
    EXPECT_EQ(nullptr, orphan->micSettingsViewModel());
    EXPECT_EQ(nullptr, orphan->localMixOutputSelectionViewModel());
}

// The microphone's headphones while direct monitoring is on ask over the
// wizard. Declined, the mix keeps its output, and the step advances and the
// popover closes all the same; accepted on a second choice, the mix plays to
// the headphones.
TEST_F(FirstStartWizard, HeadphonesWithDirectMonitoringAskOverTheWizard)
{
    service()->setLocalOutput(Speakers(), false);
    ClickGetStarted();
    ExpectAt(1, 1);
    TurnDirectMonitoringOn();
    const QStringList question{QStringLiteral("Double monitoring detected"),
                               QStringLiteral("Monitoring via the built-in headphone jack will result in audio "
                                              "doubling."),
                               QStringLiteral("Monitor"), QStringLiteral("Cancel")};
    struct Case
    {
        const char* answer;
        ZRMXOutputSelector playsTo;
    };
    for (const Case& c : {Case{"Cancel", Speakers()}, Case{"Monitor", Headphones()}})
    {
        SCOPED_TRACE(c.answer);
        QWidget* askedOver = nullptr;
        const QString button = QString::fromLatin1(c.answer);
        ModalHelper answer(
            [&](QWidget* modal)
            {
                askedOver = modal->parentWidget();
                ModalHelper::clickButton(modal, button);
            });
        ChooseOutput(Headphones());
        ASSERT_TRUE(RunUntil([&] { return answer.handled(); }));
        EXPECT_EQ(question, ZRMXMessageBox::takeAskedTexts());
        ASSERT_NE(nullptr, askedOver);
        EXPECT_EQ(window.get(), askedOver->window());
        ExpectAt(1, 2);
        EXPECT_EQ(c.playsTo.GetOutputId(), EngineOutput().GetOutputId());
        EXPECT_EQ(c.playsTo.GetOutputId(), wizard->localOutputViewModel()->output().GetOutputId());
        // The first choice leaves the step it advanced with the popover
        // closed.
        if (c.answer == std::string("Cancel"))
        {
            EXPECT_TRUE(RunUntil([this] { return !PopoverOpen(); }));
        }
        Selection()->closePopover();
    }
}

// On the channel pages the microphone panel opened from the microphone's
// strip offers no firmware update, and turning direct monitoring on while
// the monitor mix plays to the headphones asks over the wizard; declined,
// the microphone keeps its balance.
TEST_F(FirstStartWizard, DirectMonitoringFromTheWizardsPanelAsksFirst)
{
    service()->setLocalOutput(Headphones(), false);
    ClickGetStarted();
    ChooseOutput(Headphones());
    Selection()->closePopover();
    ClickNext();
    ExpectAt(2, 3);
    const std::shared_ptr<ZRMXChannelListViewModel> channels = wizard->channelListViewModel();
    const std::shared_ptr<MicSettingsViewModel> micSettings = channels->micSettingsViewModel();
    ASSERT_NE(nullptr, micSettings);
    micSettings->setMicPcRatio(100, true);
    ASSERT_NE(nullptr, channels->mainMicrophoneInput());
    channels->mainMicrophoneInput()->setLocalMuted(false);

    InputMixerView* strip =
        overlay->addFirstChannelPage()->channelListView()->channelView(channels->mainMicrophoneInput()->modelId());
    ASSERT_NE(nullptr, strip);
    Click(strip->nameButton());
    ASSERT_NE(nullptr, micSettings->popover());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(micSettings->popover()));
    ASSERT_NE(nullptr, micSettings->panel());
    EXPECT_FALSE(micSettings->isFirmwareUpdateOffered());
    EXPECT_EQ(nullptr, micSettings->panel()->findChild<QWidget*>(QStringLiteral("buttonUpdateFirmware")));
    auto* balance = micSettings->panel()->findChild<ZRMXVolumeSlider*>(QStringLiteral("sliderRatioMicPc"));
    ASSERT_NE(nullptr, balance);
    ASSERT_EQ(100, balance->value());

    ModalHelper cancel(QStringLiteral("Cancel"));
    balance->setFocus();
    QTest::keyClick(balance, Qt::Key_PageDown);
    ASSERT_TRUE(RunUntil([&] { return cancel.handled(); }));
    EXPECT_EQ((QStringList{QStringLiteral("Double monitoring detected"),
                           QStringLiteral("Enabling direct monitoring will result in audio doubling."),
                           QStringLiteral("Enable"), QStringLiteral("Cancel")}),
              ZRMXMessageBox::takeAskedTexts());
    // The question closed the panel; opened again it shows the balance the
    // microphone kept.
    EXPECT_EQ(100, micSettings->micPcRatio());
    ASSERT_TRUE(RunUntil([&] { return micSettings->popover() == nullptr || !micSettings->popover()->isVisible(); }));
    Click(strip->nameButton());
    ASSERT_NE(nullptr, micSettings->popover());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(micSettings->popover()));
    ASSERT_NE(nullptr, micSettings->panel());
    balance = micSettings->panel()->findChild<ZRMXVolumeSlider*>(QStringLiteral("sliderRatioMicPc"));
    ASSERT_NE(nullptr, balance);
    EXPECT_EQ(100, balance->value());
}

// A controller talking to the wizard: no stream-mix output (volume 0, not
// muted), a switch of the listened mix that switches nothing, no answer to
// a change of the outputs; the channels are the wizard's.
TEST_F(FirstStartWizard, TheControlServerSeesTheWizardsSource)
{
    const quint16 port = websockettest::FreeLoopbackRange(1);
    ASSERT_NE(0, port);
    ZRMXWebsocketServerEventManager server;
    ASSERT_TRUE(websockettest::StartOn(server, port, port));
    websockettest::TestClient client;
    ASSERT_TRUE(client.open(port));
    ASSERT_TRUE(websockettest::WaitUntil([&] { return server.clientCount() == 1; }));
    wizard->localOutputViewModel()->setVolume(35);
    wizard->localOutputViewModel()->setMuted(true);
    server.setDataSource(wizard.get());
    QSignalSpy switched(wizard.get(), &ZRMXWebSocketDatasourceBase::outputTypeChanged);
    const ZRMXMixerType monitored = engine()->GetMonitorMixerType();
    ASSERT_EQ(ZRMXMixerTypeLocal, monitored);

    // Each request, then a marker; what came before the marker's answer.
    const auto exchange = [&](const std::string& request)
    {
        const size_t before = client.texts.size();
        client.socket().sendTextMessage(QString::fromStdString(request));
        client.socket().sendTextMessage(
            QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"getMicrophoneState\",\"id\":999}"));
        std::vector<std::string> texts;
        EXPECT_TRUE(websockettest::WaitUntil(
            [&]
            {
                texts.clear();
                for (size_t i = before; i < client.texts.size(); ++i)
                {
                    if (client.texts[i].contains(QStringLiteral("\"id\":999")))
                        return true;
                    texts.push_back(client.texts[i].toStdString());
                }
                return false;
            }));
        return texts;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ((Texts{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"isLocalOutMuted\":true,\"isStreamOutMuted\":false,"
                     "\"localVolumeOut\":35,\"streamVolumeOut\":0}}"}),
              exchange("{\"jsonrpc\":\"2.0\",\"method\":\"getMonitoringState\",\"id\":1}"));
    EXPECT_EQ((Texts{"{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"switchState\":\"LocalMix\"}}"}),
              exchange("{\"jsonrpc\":\"2.0\",\"method\":\"switchMonitoring\",\"id\":2,"
                       "\"params\":{\"switchState\":\"StreamMix\"}}"));
    EXPECT_EQ(monitored, engine()->GetMonitorMixerType());
    EXPECT_EQ(0, switched.count());
    EXPECT_EQ(Texts{}, exchange("{\"jsonrpc\":\"2.0\",\"method\":\"setOutputMixer\",\"id\":3,\"params\":"
                                "{\"localVolumeOut\":50,\"isLocalOutMuted\":false,\"streamVolumeOut\":80,"
                                "\"isStreamOutMuted\":true}}"));

    const Texts channels = exchange("{\"jsonrpc\":\"2.0\",\"method\":\"getAllChannelInfo\",\"id\":4}");
    ASSERT_EQ(1u, channels.size());
    const std::vector<std::shared_ptr<InputMixerViewModel>> wizardChannels = wizard->inputMixerViewModels();
    ASSERT_FALSE(wizardChannels.empty());
    EXPECT_NE(std::string::npos, channels[0].find(wizardChannels.front()->name().toStdString()));
    EXPECT_EQ(MonitorOutputTypeLocalMix, wizard->monitorOutputType());
    EXPECT_EQ(nullptr, wizard->streamOutputViewModel());
    EXPECT_EQ(wizard->channelListViewModel()->micSettingsViewModel(), wizard->micSettingsViewModel());
    server.setDataSource(nullptr);
}

// The monitor mix's device went away: the wizard's strip and selection
// follow the output the main view model fell back to.
TEST_F(FirstStartWizard, ALocalOutputFromOutsideReachesTheStripAndTheSelection)
{
    ClickGetStarted();
    ChooseOutput(Speakers());
    ExpectAt(1, 2);
    wizard->setLocalOutput(Headphones(), true);
    EXPECT_EQ(Headphones().GetOutputId(), wizard->localOutputViewModel()->output().GetOutputId());
    EXPECT_EQ(Headphones().GetOutputId(), Selection()->currentOutput().GetOutputId());
    EXPECT_EQ(QString::fromStdString(Headphones().GetName()),
              overlay->selectOutputPage()->localOutputView()->devicePopoverButton()->name());
}

} // namespace first_start_wizard_view_model_test
