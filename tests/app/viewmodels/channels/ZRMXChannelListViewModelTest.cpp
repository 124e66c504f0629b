// The channel list over the real models on the simulated machine, in a shown
// row of strips: the rebuild makes one strip per input in the model's order
// with the microphone first, channels are added from the add-input popover
// and fed from another input or removed from the input selection popover,
// the icon toggles both mutes, capture devices that go and come back turn
// their channels unavailable and available again, and without the model
// nothing is built or changed.

#include "support/UserInput.h"

#include "InputMixerModel.h"
#include "InputMixerSelectionView.h"
#include "InputMixerView.h"
#include "InputMixerViewModel.h"
#include "MicSettingsModel.h"
#include "MicSettingsViewModel.h"
#include "OutputModel.h"
#include "OutputViewModel.h"
#include "SelectionListViewModel.h"
#include "ZRMXAddInputMixerView.h"
#include "ZRMXAddInputMixerViewModel.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListModel.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXEngineHelpers.h"
#include "ZRMXInputMixerSelectionViewModel.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXPopoverView.h"
#include "ZRMXSelectionListView.h"
#include "ZRMXTervaneMicHardwareSettingsReader.h"
#include "ZRMXViewHelpers.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTStyledPushButton.h"

#include "support/AppLogCapture.h"
#include "support/EventWait.h"
#include "support/ViewModelsOnEngine.h"
#include "support/ViewModelsTestApplication.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace channel_list_view_model_test
{

using mixora::apptest::RunUntil;
using ZRMX_Settings::ZRMXInputSelector;

// The engine with the full settings file and its mixers configured, a shown
// window holding the row of strips, the channel list model read from the
// mixer configuration and its view model. The machine's notifications run
// on threads of their own, as the program's dispatcher runs them.
class ChannelList : public ViewModelsOnEngine
{
protected:
    void SetUp() override
    {
        ViewModelsOnEngine::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1000, 340);
        window->move(20, 20);
        row = new ZRMXChannelListView(window.get());
        row->setGeometry(0, 0, 1000, 330);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        model = std::make_shared<ZRMXChannelListModel>();
        model->micSettingsModel()->reload();
        model->rebuild();
        reader = std::make_shared<ZRMXTervaneMicHardwareSettingsReader>();
        viewModel = std::make_shared<ZRMXChannelListViewModel>(model, row, reader);
    }
    void TearDown() override
    {
        viewModel.reset();
        window.reset();
        outputViewModel.reset();
        outputModel.reset();
        model.reset();
        reader.reset();
        ViewModelsOnEngine::TearDown();
    }

    // The channels' model ids, in row order of the strips.
    std::vector<int> StripIds() const
    {
        std::vector<int> ids;
        for (InputMixerView* strip : row->channelViews())
            ids.push_back(strip->modelId());
        return ids;
    }
    std::vector<int> ChannelIds() const
    {
        std::vector<int> ids;
        for (const auto& channel : viewModel->channels())
            ids.push_back(channel->modelId());
        return ids;
    }
    std::vector<int> ModelIds() const
    {
        std::vector<int> ids;
        for (const auto& input : model->inputModels())
            ids.push_back(input->modelId());
        return ids;
    }
    std::vector<std::string> InUseIds() const
    {
        std::vector<std::string> ids;
        for (const ZRMXInputSelector& input : viewModel->inputsInUse())
            ids.push_back(input.GetInputID());
        return ids;
    }
    static bool Configured(const ZRMXInputSelector& input)
    {
        const std::vector<ZRMXInputSelector> inputs = service()->getInputs();
        return std::find(inputs.begin(), inputs.end(), input) != inputs.end();
    }
    // The channel whose input's name starts with the text.
    std::shared_ptr<InputMixerViewModel> Channel(const std::string& name) const
    {
        for (const auto& channel : viewModel->channels())
            if (channel->inputSelector().GetName().rfind(name, 0) == 0)
                return channel;
        ADD_FAILURE() << "no channel " << name;
        return nullptr;
    }
    InputMixerView* Strip(const std::shared_ptr<InputMixerViewModel>& channel) const
    {
        return channel ? row->channelView(channel->modelId()) : nullptr;
    }
    // Clicks the centre of a widget, scrolled into view first when it is in
    // the row.
    void Click(QWidget* widget)
    {
        ASSERT_NE(nullptr, widget);
        ASSERT_TRUE(RunUntil([&] { return widget->isVisible(); }));
        row->ensureWidgetVisible(widget, 0, 0);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Scrolls the row until the whole widget is in view (a widget just
    // placed is laid out a little later).
    bool InView(QWidget* widget)
    {
        return RunUntil(
            [&]
            {
                row->ensureWidgetVisible(widget, 0, 0);
                const QRect inView(widget->mapTo(row->viewport(), QPoint(0, 0)), widget->size());
                return widget->isVisible() && row->viewport()->rect().contains(inView);
            });
    }
    // The first free slot, hovered so that it offers to add an input.
    ZRMXInputPlaceholderView* HoveredFirstPlaceholder()
    {
        ZRMXInputPlaceholderView* placeholder = row->placeholderAt(0);
        if (placeholder == nullptr || !InView(placeholder))
            return nullptr;
        // From outside the slot into it, so that it sees the mouse enter.
        QTest::mouseMove(row->widget(), QPoint(4, 4));
        QTest::mouseMove(placeholder, QPoint(70, 120));
        return RunUntil([&] { return placeholder->isHighlighted(); }) ? placeholder : nullptr;
    }
    // The row of a list that shows the input, in the order the popovers
    // list their inputs.
    static int RowOf(const std::vector<ZRMXInputSelector>& offered, const ZRMXInputSelector& input)
    {
        const std::vector<ZRMXInputSelector> ordered = ZRMXViewHelpers::orderInputs(offered);
        const auto it = std::find(ordered.begin(), ordered.end(), input);
        return it == ordered.end() ? -1 : static_cast<int>(it - ordered.begin());
    }
    static void ClickRow(ZRMXSelectionListView* list, int index)
    {
        ASSERT_GE(index, 0);
        const QPoint centre = list->visualRect(list->model()->index(index, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    // An available input of that type that no channel uses.
    ZRMXInputSelector FreeInput(ZRMX_Settings::ZRMXInputType type) const
    {
        for (const ZRMXInputSelector& input : ZRMXEngineHelpers::availableInputs())
            if (input.GetType() == type && !Configured(input))
                return input;
        return ZRMXInputSelector();
    }
    // The name button of a channel opens the input selection popover for it.
    void OpenInputSelection(const std::shared_ptr<InputMixerViewModel>& channel)
    {
        ASSERT_NE(nullptr, channel);
        Click(Strip(channel)->nameButton());
        ZRMXPopoverView* popover = viewModel->inputSelectionViewModel()->popover();
        ASSERT_NE(nullptr, popover);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        ASSERT_NE(nullptr, viewModel->inputSelectionViewModel()->view());
    }
    // A capture device's endpoint changes its state; the engine and its
    // observers have heard of it when this returns.
    bool SetCaptureState(const ZRMXInputSelector& input, DWORD state)
    {
        if (!mixora::sim::SetEndpointState(input.GetDevicePath(), state))
            return false;
        mixora::sim::WaitForNotifications();
        Update();
        return mDispatchThreads.waitUntilIdle();
    }
    // The monitor mix's output strip model on the device that is not the
    // microphone's headphones, and the alert service over it.
    void CreateAlertServiceOffTheHeadphones()
    {
        outputModel = std::make_shared<OutputModel>(1);
        outputViewModel = std::make_shared<OutputViewModel>(outputModel, nullptr);
        for (const auto& output :
             engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, std::string()))
            if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            {
                outputViewModel->setOutput(output, false);
                break;
            }
        ASSERT_FALSE(outputViewModel->output() == engine()->GetMainMicrophoneOutput());
        viewModel->createAlertService(outputViewModel, window.get());
    }

    std::unique_ptr<QWidget> window;
    ZRMXChannelListView* row = nullptr;
    std::shared_ptr<ZRMXChannelListModel> model;
    std::shared_ptr<ZRMXTervaneMicHardwareSettingsReader> reader;
    std::shared_ptr<ZRMXChannelListViewModel> viewModel;
    std::shared_ptr<OutputModel> outputModel;
    std::shared_ptr<OutputViewModel> outputViewModel;
};

// One strip per input model, in the model's order, each shown by a channel
// view model over that model; the microphone first with the name of the
// microphone settings; a rebuild with reload makes new models.
TEST_F(ChannelList, TheRebuildMakesOneStripPerInputInTheModelsOrder)
{
    QSignalSpy updated(viewModel.get(), &ZRMXChannelListViewModel::channelsUpdated);
    model->micSettingsModel()->setCustomName("Desk Mic");
    viewModel->rebuildChannels(false);
    EXPECT_EQ(1, updated.count());

    const std::vector<std::shared_ptr<InputMixerModel>> inputs = model->inputModels();
    ASSERT_GE(inputs.size(), 9u);
    EXPECT_EQ(ModelIds(), ChannelIds());
    EXPECT_EQ(ModelIds(), StripIds());
    std::vector<std::string> expectedInUse;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        expectedInUse.push_back(inputs[i]->inputSelector().GetInputID());
        EXPECT_EQ(row->channelViews().at(static_cast<int>(i)), viewModel->channels()[i]->view()) << i;
    }
    EXPECT_EQ(expectedInUse, InUseIds());

    const std::shared_ptr<InputMixerViewModel> microphone = viewModel->mainMicrophoneInput();
    ASSERT_NE(nullptr, microphone);
    EXPECT_EQ(ZRMX_Settings::ZRMXInputTypeTervaneMicrophone, microphone->inputSelector().GetType());
    EXPECT_EQ(QStringLiteral("Desk Mic"), microphone->name());
    EXPECT_EQ(QStringLiteral("Desk Mic"), Strip(microphone)->audioDevicePopup()->name());
    // Every other strip shows its own input's name.
    const std::shared_ptr<InputMixerViewModel> music = Channel("Mixora Music");
    EXPECT_EQ(QStringLiteral("Music"), Strip(music)->audioDevicePopup()->name());

    // A reload re-reads the configuration: new models, new strips, same
    // inputs in the same order.
    const std::vector<int> before = ChannelIds();
    viewModel->rebuildChannels(true);
    EXPECT_EQ(2, updated.count());
    EXPECT_EQ(ModelIds(), ChannelIds());
    EXPECT_EQ(ModelIds(), StripIds());
    EXPECT_EQ(before.size(), ChannelIds().size());
    EXPECT_NE(before, ChannelIds());
    EXPECT_EQ(expectedInUse, InUseIds());
    // The microphone's name still follows the microphone settings, on the
    // new channel only.
    viewModel->micSettingsViewModel()->setName(QStringLiteral("Studio"));
    EXPECT_EQ(QStringLiteral("Studio"), viewModel->mainMicrophoneInput()->name());
    EXPECT_EQ(QStringLiteral("Studio"), Strip(viewModel->mainMicrophoneInput())->audioDevicePopup()->name());
}

// A click on a channel's icon: differing mutes mute both, equal mutes flip
// together; the microphone channel ignores it.
TEST_F(ChannelList, TheIconClickTogglesBothMutes)
{
    viewModel->rebuildChannels(false);
    const std::shared_ptr<InputMixerViewModel> music = Channel("Mixora Music");
    ASSERT_NE(nullptr, music);
    const struct
    {
        bool local, stream, after;
    } cases[] = {{false, false, true}, {true, true, false}, {true, false, true}, {false, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "local " << c.local << ", stream " << c.stream);
        music->setLocalMuted(c.local);
        music->setStreamMuted(c.stream);
        Click(Strip(music)->audioDevicePopup()->iconButton());
        EXPECT_EQ(c.after, music->isLocalMuted());
        EXPECT_EQ(c.after, music->isStreamMuted());
        EXPECT_EQ(c.after, Strip(music)->localMuteCheckBox()->isChecked());
        EXPECT_EQ(c.after, Strip(music)->streamMuteCheckBox()->isChecked());
        EXPECT_EQ(c.after, service()->getInputMuted(music->inputSelector(), ZRMXMixerTypeLocal));
        EXPECT_EQ(c.after, service()->getInputMuted(music->inputSelector(), ZRMXMixerTypeStream));
    }

    const std::shared_ptr<InputMixerViewModel> microphone = viewModel->mainMicrophoneInput();
    ASSERT_NE(nullptr, microphone);
    for (const bool muted : {false, true})
    {
        microphone->setLocalMuted(muted);
        microphone->setStreamMuted(!muted);
        Click(Strip(microphone)->audioDevicePopup()->iconButton());
        EXPECT_EQ(muted, microphone->isLocalMuted());
        EXPECT_EQ(!muted, microphone->isStreamMuted());
    }
}

// The microphone channel's name button opens the microphone settings, never
// the input selection; its local unmute goes through the alert service.
TEST_F(ChannelList, TheMicrophoneChannelAsksTheAlertServiceAndOffersNoRemoval)
{
    viewModel->rebuildChannels(false);
    const std::shared_ptr<InputMixerViewModel> microphone = viewModel->mainMicrophoneInput();
    ASSERT_NE(nullptr, microphone);
    InputMixerView* strip = Strip(microphone);
    Click(strip->nameButton());
    ASSERT_NE(nullptr, viewModel->micSettingsViewModel()->popover());
    EXPECT_TRUE(RunUntil([&] { return viewModel->micSettingsViewModel()->popover()->isVisible(); }));
    EXPECT_EQ(nullptr, viewModel->inputSelectionViewModel()->popover());
    viewModel->closePopovers();
    EXPECT_EQ(nullptr, viewModel->micSettingsViewModel()->popover());

    // Without an alert service the strip's mute box changes nothing.
    microphone->setLocalMuted(true);
    Click(strip->localMuteCheckBox());
    EXPECT_TRUE(microphone->isLocalMuted());

    // With one (the monitor mix on other speakers, so no doubling), the
    // unmute goes through and a mute is applied at once.
    ASSERT_NO_FATAL_FAILURE(CreateAlertServiceOffTheHeadphones());
    microphone->setLocalMuted(true);
    ASSERT_TRUE(strip->localMuteCheckBox()->isChecked());
    Click(strip->localMuteCheckBox());
    EXPECT_FALSE(microphone->isLocalMuted());
    EXPECT_FALSE(service()->getInputMuted(microphone->inputSelector(), ZRMXMixerTypeLocal));
    Click(strip->localMuteCheckBox());
    EXPECT_TRUE(microphone->isLocalMuted());
}

// A pick in the add-input popover of the first free slot: the new strip
// takes that slot at the end of the row, scrolled into view; the signals
// come in order.
TEST_F(ChannelList, AddingFromThePopoverAppendsTheChannelAndScrollsToIt)
{
    viewModel->rebuildChannels(false);
    // The settings file has ten channels: one goes to free a slot, and the
    // new strip is the tenth, beyond the right edge of the row.
    ASSERT_EQ(nullptr, row->placeholderAt(0));
    viewModel->removeChannel(viewModel->channels().back()->modelId(), false);
    ZRMXInputPlaceholderView* placeholder = HoveredFirstPlaceholder();
    ASSERT_NE(nullptr, placeholder);
    const int slot = row->indexOf(placeholder);
    // The slot stands at the right edge, its add button in view and its
    // right end cut off.
    row->horizontalScrollBar()->setValue(placeholder->x() + 110 - row->viewport()->width());
    ASSERT_GT(placeholder->mapTo(row->viewport(), QPoint(placeholder->width(), 0)).x(), row->viewport()->width());
    const ZRMXInputSelector capture = FreeInput(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    ASSERT_FALSE(capture.GetInputID().empty());
    const std::vector<int> before = ChannelIds();

    std::vector<std::string> events;
    QObject::connect(viewModel.get(), &ZRMXChannelListViewModel::channelsUpdated, [&] { events.push_back("updated"); });
    QObject::connect(viewModel.get(), &ZRMXChannelListViewModel::addedChannelFromUI,
                     [&] { events.push_back("added"); });
    Click(placeholder->addButton());
    const std::shared_ptr<ZRMXAddInputMixerViewModel> add = viewModel->addInputViewModel();
    ASSERT_NE(nullptr, add->popover());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(add->popover()));
    EXPECT_TRUE(placeholder->keepsHighlighted());
    ClickRow(add->view()->listView(), RowOf(add->offeredInputs(), capture));

    EXPECT_EQ((std::vector<std::string>{"updated", "added"}), events);
    ASSERT_EQ(before.size() + 1, ChannelIds().size());
    const std::shared_ptr<InputMixerViewModel> added = viewModel->channels().back();
    EXPECT_EQ(capture.GetInputID(), added->inputSelector().GetInputID());
    EXPECT_EQ(ModelIds(), ChannelIds());
    EXPECT_EQ(ModelIds(), StripIds());
    EXPECT_EQ(capture.GetInputID(), InUseIds().back());
    EXPECT_TRUE(Configured(capture));
    InputMixerView* strip = Strip(added);
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(slot, row->indexOf(strip));
    // The row scrolled to its end: the whole new strip is in view.
    ASSERT_TRUE(RunUntil(
        [&]
        {
            const QRect inView(strip->mapTo(row->viewport(), QPoint(0, 0)), strip->size());
            return row->viewport()->rect().contains(inView);
        }));
    EXPECT_EQ(nullptr, add->view());
}

// Closing the add-input popover without a choice gives the slot back its
// ordinary highlight: kept only while it has the keyboard focus.
TEST_F(ChannelList, ClosingTheAddPopoverWithoutAChoiceReleasesTheSlot)
{
    viewModel->rebuildChannels(false);
    viewModel->removeChannel(viewModel->channels().back()->modelId(), false);
    ZRMXInputPlaceholderView* placeholder = HoveredFirstPlaceholder();
    ASSERT_NE(nullptr, placeholder);
    QSignalSpy updated(viewModel.get(), &ZRMXChannelListViewModel::channelsUpdated);
    const std::vector<int> before = ChannelIds();
    Click(placeholder->addButton());
    ZRMXPopoverView* popover = viewModel->addInputViewModel()->popover();
    ASSERT_NE(nullptr, popover);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    ASSERT_TRUE(placeholder->keepsHighlighted());
    QTest::keyClick(viewModel->addInputViewModel()->view()->listView(), Qt::Key_Escape);
    ASSERT_TRUE(RunUntil([&] { return !placeholder->keepsHighlighted(); }));
    EXPECT_EQ(placeholder->hasFocus(), placeholder->isHighlighted());
    EXPECT_EQ(before, ChannelIds());
    EXPECT_EQ(0, updated.count());
}

// The add-input popover opens below the slot's "Add audio input": its arrow
// points at the slot, in the slot's middle, and neither the arrow nor the
// balloon covers the prompt's text.
TEST_F(ChannelList, TheAddPopoverPointsAtTheSlotWithoutCoveringItsPrompt)
{
    viewModel->rebuildChannels(false);
    viewModel->removeChannel(viewModel->channels().back()->modelId(), false);
    ZRMXInputPlaceholderView* placeholder = HoveredFirstPlaceholder();
    ASSERT_NE(nullptr, placeholder);
    Click(placeholder->addButton());
    ZRMXPopoverView* popover = viewModel->addInputViewModel()->popover();
    ASSERT_NE(nullptr, popover);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));

    auto* prompt = placeholder->findChild<QLabel*>(QStringLiteral("labelAddAudioInput"));
    ASSERT_NE(nullptr, prompt);
    ASSERT_TRUE(prompt->isVisible());
    const QRect text = QFontMetrics(prompt->font())
                           .boundingRect(prompt->contentsRect(),
                                         static_cast<int>(prompt->alignment()) | Qt::TextWordWrap, prompt->text());
    const QRectF textOnScreen = QRectF(text).translated(prompt->mapToGlobal(QPoint(0, 0)));
    const QPainterPath balloon = popover->shape().translated(popover->pos());
    EXPECT_FALSE(balloon.intersects(textOnScreen)) << "text " << textOnScreen.top() << " to " << textOnScreen.bottom()
                                                   << ", balloon from " << balloon.boundingRect().top();

    const QRect slot(placeholder->mapToGlobal(QPoint(0, 0)), placeholder->size());
    EXPECT_TRUE(slot.contains(popover->anchorPoint()));
    EXPECT_NEAR(slot.center().x(), popover->anchorPoint().x(), 1);
    EXPECT_GT(popover->anchorPoint().y(), textOnScreen.bottom());
    viewModel->closePopovers();
}

// The input selection popover feeds the channel from another input in its
// place, or removes it; opening it for A and then B wires only B.
TEST_F(ChannelList, TheInputSelectionReplacesOrRemovesTheChannelItWasOpenedFor)
{
    viewModel->rebuildChannels(false);
    // An input no channel uses, freed when the configuration uses them all.
    ZRMXInputSelector spare = FreeInput(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    ASSERT_FALSE(spare.GetInputID().empty());

    const std::shared_ptr<InputMixerViewModel> music = Channel("Mixora Music");
    const std::shared_ptr<InputMixerViewModel> game = Channel("Mixora Game");
    ASSERT_TRUE(music && game);
    const int musicId = music->modelId();
    const ZRMXInputSelector musicInput = music->inputSelector();
    const std::vector<int> before = ChannelIds();
    QSignalSpy updated(viewModel.get(), &ZRMXChannelListViewModel::channelsUpdated);

    // Replacing: same place, same model id, the new input in the strip and
    // the configuration; the old one is free again.
    ASSERT_NO_FATAL_FAILURE(OpenInputSelection(music));
    const std::shared_ptr<ZRMXInputMixerSelectionViewModel> selection = viewModel->inputSelectionViewModel();
    ClickRow(selection->view()->listView(), RowOf(selection->offeredInputs(), spare));
    EXPECT_EQ(1, updated.count());
    EXPECT_EQ(before, ChannelIds());
    EXPECT_EQ(ModelIds(), StripIds());
    EXPECT_EQ(spare.GetInputID(), music->inputSelector().GetInputID());
    EXPECT_TRUE(Configured(spare));
    EXPECT_FALSE(Configured(musicInput));
    const std::vector<std::string> inUse = InUseIds();
    EXPECT_NE(inUse.end(), std::find(inUse.begin(), inUse.end(), spare.GetInputID()));
    EXPECT_EQ(inUse.end(), std::find(inUse.begin(), inUse.end(), musicInput.GetInputID()));
    selection->closePopover();

    // Opened for the former music channel, then for Game: the remove button
    // removes Game only, and the gap closes.
    ASSERT_NO_FATAL_FAILURE(OpenInputSelection(music));
    QTest::keyClick(selection->view()->listView(), Qt::Key_Escape);
    ASSERT_TRUE(RunUntil([&] { return !selection->popover()->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(OpenInputSelection(game));
    const ZRMXInputSelector gameInput = game->inputSelector();
    const int gameId = game->modelId();
    Click(selection->view()->removeButton());
    ASSERT_TRUE(RunUntil([&] { return selection->popover() == nullptr || !selection->popover()->isVisible(); }));
    std::vector<int> expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), gameId));
    EXPECT_EQ(expected, ChannelIds());
    EXPECT_EQ(expected, StripIds());
    EXPECT_EQ(expected, ModelIds());
    EXPECT_NE(nullptr, viewModel->findViewModel(musicId));
    EXPECT_FALSE(Configured(gameInput));
    EXPECT_EQ(static_cast<int>(expected.size()) + 1,
              row->placeholders().isEmpty() ? -1 : row->placeholders().front()->channelIndex());
}

// A capture device that goes turns its channel unavailable (meter emptied,
// icon hidden) without removing it; back, the same channel is available and
// its meter runs again. A pass without a change still reports.
TEST_F(ChannelList, CaptureDeviceAvailabilityFollowsTheMachine)
{
    const ZRMXInputSelector capture = FreeInput(ZRMX_Settings::ZRMXInputTypeExternalDevice);
    ASSERT_FALSE(capture.GetInputID().empty());
    model->addInput(capture);
    viewModel->rebuildChannels(false);
    const std::shared_ptr<InputMixerViewModel> channel = viewModel->channels().back();
    ASSERT_EQ(capture.GetInputID(), channel->inputSelector().GetInputID());
    ASSERT_TRUE(channel->isAvailable());
    InputMixerView* strip = Strip(channel);
    auto* meter = static_cast<ZRQTLevelmeterHStereo*>(strip->levelmeter());
    QSignalSpy updated(viewModel.get(), &ZRMXChannelListViewModel::channelsUpdated);

    EXPECT_TRUE(viewModel->updateAvailability());
    EXPECT_EQ(1, updated.count());

    meter->setLeftLevel(0.6);
    meter->setRightLevel(0.6);
    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_UNPLUGGED));
    EXPECT_FALSE(viewModel->updateAvailability());
    EXPECT_EQ(2, updated.count());
    EXPECT_EQ(channel, viewModel->findViewModel(channel->modelId()));
    EXPECT_FALSE(channel->isAvailable());
    EXPECT_EQ(0.0, meter->leftLevel());
    EXPECT_EQ(0.0, meter->rightLevel());
    EXPECT_TRUE(strip->audioDevicePopup()->iconButton()->isHidden());
    EXPECT_FALSE(strip->localSlider()->isEnabled());
    EXPECT_TRUE(viewModel->updateAvailability());

    ASSERT_TRUE(SetCaptureState(capture, DEVICE_STATE_ACTIVE));
    EXPECT_FALSE(viewModel->updateAvailability());
    EXPECT_EQ(4, updated.count());
    EXPECT_TRUE(channel->isAvailable());
    EXPECT_FALSE(strip->audioDevicePopup()->iconButton()->isHidden());
    EXPECT_TRUE(strip->localSlider()->isEnabled());
    // The meter follows its model again on the shared timer's ticks.
    ZRQTLevelmeterStereoViewModel::startTimer(33);
    meter->setLeftLevel(0.6);
    EXPECT_TRUE(RunUntil([&] { return meter->leftLevel() < 0.6; }));
    ZRQTLevelmeterStereoViewModel::stopTimer();
}

// With the model gone nothing is built or changed, and the availability
// pass answers true without reporting.
TEST_F(ChannelList, WithTheModelGoneOperationsDoNothing)
{
    viewModel->rebuildChannels(false);
    // A free slot, to try adding through it.
    viewModel->removeChannel(viewModel->channels().back()->modelId(), true);
    const std::vector<int> ids = StripIds();
    const std::shared_ptr<InputMixerViewModel> music = Channel("Mixora Music");
    const int musicId = music->modelId();
    InputMixerView* musicStrip = Strip(music);
    const ZRMXInputSelector musicInput = music->inputSelector();
    const size_t configured = service()->getInputs().size();
    QSignalSpy updated(viewModel.get(), &ZRMXChannelListViewModel::channelsUpdated);
    QSignalSpy added(viewModel.get(), &ZRMXChannelListViewModel::addedChannelFromUI);
    model.reset();
    ASSERT_TRUE(viewModel->channelListModel().expired());

    viewModel->rebuildChannels(true);
    viewModel->removeChannel(musicId, false);
    viewModel->replaceChannelInput(musicId, FreeInput(ZRMX_Settings::ZRMXInputTypeExternalDevice), false);
    Click(musicStrip->nameButton());
    EXPECT_EQ(nullptr, viewModel->inputSelectionViewModel()->popover());
    EXPECT_TRUE(viewModel->updateAvailability());
    viewModel->reloadMainMicrophone();
    // The free slot still opens its popover, but a pick adds nothing.
    ZRMXInputPlaceholderView* placeholder = HoveredFirstPlaceholder();
    ASSERT_NE(nullptr, placeholder);
    Click(placeholder->addButton());
    const std::shared_ptr<ZRMXAddInputMixerViewModel> add = viewModel->addInputViewModel();
    ASSERT_NE(nullptr, add->view());
    ASSERT_GT(add->list()->rowCount(), 0);
    ClickRow(add->view()->listView(), 0);
    EXPECT_EQ(0, updated.count());
    EXPECT_EQ(0, added.count());
    EXPECT_EQ(ids, StripIds());
    EXPECT_EQ(ids.size(), viewModel->channels().size());
    EXPECT_EQ(configured, service()->getInputs().size());
    EXPECT_TRUE(Configured(musicInput));
}

// No input is no channel: a pick that names no offered input adds nothing,
// and an empty input replaces no channel's input, in both mixes.
TEST_F(ChannelList, AnEmptyInputNeitherAddsNorReplacesAChannel)
{
    viewModel->rebuildChannels(false);
    const std::vector<int> ids = ChannelIds();
    const std::vector<std::string> inUse = InUseIds();
    const size_t configured = service()->getInputs().size();
    const std::shared_ptr<InputMixerViewModel> music = Channel("Mixora Music");
    const std::string musicInput = music->inputSelector().GetInputID();
    QSignalSpy updated(viewModel.get(), &ZRMXChannelListViewModel::channelsUpdated);
    QSignalSpy added(viewModel.get(), &ZRMXChannelListViewModel::addedChannelFromUI);

    emit viewModel->addInputViewModel()->selectedDeviceChanged();
    viewModel->replaceChannelInput(music->modelId(), ZRMXInputSelector(), false);

    EXPECT_EQ(0, updated.count());
    EXPECT_EQ(0, added.count());
    EXPECT_EQ(ids, ChannelIds());
    EXPECT_EQ(ids, StripIds());
    EXPECT_EQ(inUse, InUseIds());
    EXPECT_EQ(musicInput, music->inputSelector().GetInputID());
    EXPECT_EQ(configured, service()->getInputs().size());
    for (const ZRMXInputSelector& input : service()->getInputs())
        EXPECT_FALSE(input.GetInputID().empty());
}

// The main microphone again: with a microphone and no channel the list
// says so and the microphone settings still reload; without a microphone
// nothing happens. A list that does not start with the microphone keeps its
// first channel's input.
TEST_F(ChannelList, ReloadingTheMainMicrophone)
{
    QSignalSpy named(viewModel->micSettingsViewModel().get(), &MicSettingsViewModel::nameChanged);
    {
        mixora::test::AppLogCapture log;
        viewModel->reloadMainMicrophone();
        EXPECT_EQ(1u, log.LinesWith("Channel list empty.").size());
    }
    EXPECT_EQ(1, named.count());

    // The configuration without the microphone: the list starts with a
    // virtual channel, which keeps its input.
    service()->removeInput(service()->getMainMicrophone(), true);
    viewModel->rebuildChannels(true);
    const std::shared_ptr<InputMixerViewModel> first = viewModel->mainMicrophoneInput();
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(ZRMX_Settings::ZRMXInputTypeVirtualChannel, first->inputSelector().GetType());
    const std::string firstInput = first->inputSelector().GetInputID();
    viewModel->reloadMainMicrophone();
    EXPECT_EQ(firstInput, first->inputSelector().GetInputID());
    EXPECT_TRUE(Configured(first->inputSelector()));
    EXPECT_EQ(2, named.count());
}

} // namespace channel_list_view_model_test
