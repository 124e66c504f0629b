// The main window as the main view model fills it on the simulated machine:
// one strip per channel with the microphone first, both output strips bound
// to their mixes, the strips' name buttons and the output strips' device
// buttons opening their popovers, the listen switches reaching the engine,
// enableControls reaching every strip, and closing the window closing the
// popovers.

#include "InputMixerView.h"
#include "InputMixerViewModel.h"
#include "MainModel.h"
#include "MainViewModel.h"
#include "MainWindow.h"
#include "MicSettingsViewModel.h"
#include "OutputView.h"
#include "OutputViewModel.h"
#include "ZRMXAddInputMixerViewModel.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRMXInputMixerSelectionViewModel.h"
#include "ZRMXInputPlaceholderView.h"
#include "ZRMXLocalMixOutputSelectionViewModel.h"
#include "ZRMXMonitorSwitchCheckbox.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXPopoverView.h"
#include "ZRMXStreamMixHelpViewModel.h"
#include "ZRMXVolumeSlider.h"

#include "support/EventWait.h"
#include "support/ViewModelsOnEngine.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace main_view_model_window_test
{

using mixora::apptest::RunUntil;

// The engine with the full settings file and its mixers configured, and the
// main view model with its window shown. The machine's notifications run on
// threads of their own, as the program's dispatcher runs them.
class MainViewModelWindow : public ViewModelsOnEngine
{
protected:
    void SetUp() override
    {
        ViewModelsOnEngine::SetUp();
        viewModel = MainViewModel::instance();
        viewModel->channelListViewModel()->rebuildChannels(true);
        window = viewModel->mainWindow();
        ASSERT_NE(nullptr, window);
        window->enableControls(true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        if (window != nullptr)
            window->hide();
        ViewModelsOnEngine::TearDown();
    }
    static void Click(QWidget* widget)
    {
        ASSERT_NE(nullptr, widget);
        ASSERT_TRUE(RunUntil([&] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    static bool Shown(const std::function<ZRMXPopoverView*()>& popover)
    {
        return RunUntil(
            [&]
            {
                ZRMXPopoverView* view = popover();
                return view != nullptr && view->isVisible();
            });
    }

    MainViewModel* viewModel = nullptr;
    MainWindow* window = nullptr;
};

TEST_F(MainViewModelWindow, TheWindowShowsOneStripPerChannelAndBothOutputs)
{
    const auto channels = viewModel->channelListViewModel()->channels();
    ASSERT_FALSE(channels.empty());
    const QList<InputMixerView*>& strips = window->channelList()->channelViews();
    ASSERT_EQ(static_cast<int>(channels.size()), strips.size());
    for (int i = 0; i < strips.size(); ++i)
        EXPECT_EQ(channels[static_cast<size_t>(i)]->modelId(), strips[i]->modelId()) << i;
    // Free slots fill the row up to nine.
    EXPECT_EQ(std::max(0, ZRMXChannelListView::SlotCount - strips.size()),
              window->channelList()->placeholders().size());

    // The monitor-mix strip names the microphone's headphones; the
    // listened mix is the engine's.
    EXPECT_EQ(1, window->localMixOutputView()->outputMixerType());
    EXPECT_EQ(2, window->streamMixOutputView()->outputMixerType());
    EXPECT_FALSE(viewModel->localOutputViewModel()->output().GetName().empty());
    EXPECT_EQ(viewModel->localOutputViewModel()->output(),
              viewModel->localMixOutputSelectionViewModel()->currentOutput());
    const int listened = viewModel->mainModel()->monitorMixerType();
    EXPECT_EQ(listened == 1 ? ZRMXMonitorSwitchCheckbox::On : ZRMXMonitorSwitchCheckbox::Off,
              window->localMixOutputView()->monitorTypeSwitch()->switchState());
    EXPECT_EQ(listened == 2 ? ZRMXMonitorSwitchCheckbox::On : ZRMXMonitorSwitchCheckbox::Off,
              window->streamMixOutputView()->monitorTypeSwitch()->switchState());
}

TEST_F(MainViewModelWindow, NameButtonsAndDeviceButtonsOpenTheirPopovers)
{
    ZRMXChannelListViewModel* channels = viewModel->channelListViewModel().get();
    const QList<InputMixerView*>& strips = window->channelList()->channelViews();
    ASSERT_GE(strips.size(), 2);

    // The microphone's strip opens the microphone panel.
    Click(strips.first()->nameButton());
    EXPECT_TRUE(Shown([&] { return channels->micSettingsViewModel()->popover(); }));

    // Another channel's strip opens the input choice.
    Click(strips[1]->nameButton());
    EXPECT_TRUE(Shown([&] { return channels->inputSelectionViewModel()->popover(); }));
    channels->closePopovers();

    // The monitor mix's device button opens the output choice; the stream
    // mix's opens its help.
    Click(window->localMixOutputView()->devicePopoverButton()->nameButton());
    EXPECT_TRUE(Shown([&] { return viewModel->localMixOutputSelectionViewModel()->popover(); }));
    viewModel->localMixOutputSelectionViewModel()->closePopover();
    Click(window->streamMixOutputView()->devicePopoverButton()->nameButton());
    EXPECT_TRUE(Shown([&] { return viewModel->streamMixHelpViewModel()->popover(); }));
    viewModel->streamMixHelpViewModel()->popover()->hide();
}

TEST_F(MainViewModelWindow, ClosingTheWindowClosesThePopoversAndTheProgramGoesOn)
{
    Click(window->channelList()->channelViews().first()->nameButton());
    ASSERT_TRUE(Shown([&] { return viewModel->channelListViewModel()->micSettingsViewModel()->popover(); }));
    window->close();
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(
        RunUntil([&] { return viewModel->channelListViewModel()->micSettingsViewModel()->popover() == nullptr; }));

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Click(window->localMixOutputView()->devicePopoverButton()->nameButton());
    ASSERT_TRUE(Shown([&] { return viewModel->localMixOutputSelectionViewModel()->popover(); }));
    window->close();
    EXPECT_TRUE(RunUntil([&] { return viewModel->localMixOutputSelectionViewModel()->popover() == nullptr; }));
}

TEST_F(MainViewModelWindow, TheListenSwitchesReachTheEngineAndEnableControlsReachesEveryStrip)
{
    viewModel->setOutputType(MonitorOutputTypeLocalMix);
    ASSERT_EQ(1, viewModel->mainModel()->monitorMixerType());
    Click(window->streamMixOutputView()->monitorTypeSwitch());
    EXPECT_EQ(2, viewModel->mainModel()->monitorMixerType());
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::Off, window->localMixOutputView()->monitorTypeSwitch()->switchState());
    Click(window->localMixOutputView()->monitorTypeSwitch());
    EXPECT_EQ(1, viewModel->mainModel()->monitorMixerType());
    EXPECT_EQ(ZRMXMonitorSwitchCheckbox::Off, window->streamMixOutputView()->monitorTypeSwitch()->switchState());

    for (bool enable : {false, true})
    {
        window->enableControls(enable);
        for (InputMixerView* strip : window->channelList()->channelViews())
            EXPECT_EQ(enable, strip->isEnabled()) << enable;
        for (OutputView* strip : {window->localMixOutputView(), window->streamMixOutputView()})
            EXPECT_EQ(enable, strip->volumeSlider()->isEnabled()) << enable;
    }
    // Disabled, a click on a strip's name button opens nothing.
    window->enableControls(false);
    QTest::mouseClick(window->channelList()->channelViews().first()->nameButton(), Qt::LeftButton);
    EXPECT_EQ(nullptr, viewModel->channelListViewModel()->micSettingsViewModel()->popover());
    window->enableControls(true);
}

// On the X screen of the screenshots (1280 x 800, no window manager; run
// as <tests>.XvfbScreen), with the window where its first show puts it, in
// the middle of the screen: each popover of the window lies within the
// screen, its arrow's tip on the edge of the control that opened it, in the
// middle of that edge. The monitor mix's output list, opened below its
// button near the window's bottom, would reach past the screen's bottom.
TEST_F(MainViewModelWindow, EveryPopoverLiesOnTheScreenWithItsArrowAtItsControlOnTheXvfbScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(nullptr, screen);
    if (QGuiApplication::platformName() != QLatin1String("xcb") || screen->geometry() != QRect(0, 0, 1280, 800))
        GTEST_SKIP() << "needs the 1280 x 800 X screen of xvfb-run (registered as <tests>.XvfbScreen)";
    const QRect area = screen->availableGeometry();
    const QPoint centred = area.center() - window->rect().center();
    window->move(centred);
    ASSERT_TRUE(RunUntil([&] { return window->frameGeometry().topLeft() == centred; }));

    ZRMXChannelListViewModel* channels = viewModel->channelListViewModel().get();
    const QList<InputMixerView*>& strips = window->channelList()->channelViews();
    ASSERT_GE(strips.size(), 3);
    // A full row gets a free slot: its last channel goes.
    if (window->channelList()->placeholders().isEmpty())
        channels->removeChannel(strips.last()->modelId(), false);
    ASSERT_FALSE(window->channelList()->placeholders().isEmpty());
    ZRMXInputPlaceholderView* slot = window->channelList()->placeholders().first();
    const struct
    {
        const char* name;
        QWidget* clicked;
        QWidget* anchor;
        std::function<ZRMXPopoverView*()> popover;
    } cases[] = {
        {"microphone", strips.first()->nameButton(), strips.first()->nameButton(),
         [&] { return channels->micSettingsViewModel()->popover(); }},
        {"input choice", strips[1]->nameButton(), strips[1]->nameButton(),
         [&] { return channels->inputSelectionViewModel()->popover(); }},
        {"add input", slot->addButton(), slot->popoverAnchor(),
         [&] { return channels->addInputViewModel()->popover(); }},
        {"monitor-mix output", window->localMixOutputView()->devicePopoverButton()->nameButton(),
         window->localMixOutputView()->devicePopoverButton()->nameButton(),
         [&] { return viewModel->localMixOutputSelectionViewModel()->popover(); }},
        {"stream-mix help", window->streamMixOutputView()->devicePopoverButton()->nameButton(),
         window->streamMixOutputView()->devicePopoverButton()->nameButton(),
         [&] { return viewModel->streamMixHelpViewModel()->popover(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The slot scrolled into view, as the user sees it; its add button
        // answers while the slot is highlighted (hovered).
        if (c.clicked == slot->addButton())
        {
            ZRMXChannelListView* row = window->channelList();
            ASSERT_TRUE(RunUntil(
                [&]
                {
                    row->ensureWidgetVisible(slot, 0, 0);
                    const QRect inView(slot->mapTo(row->viewport(), QPoint(0, 0)), slot->size());
                    return slot->isVisible() && row->viewport()->rect().contains(inView);
                }));
            slot->setHighlighted(true);
        }
        Click(c.clicked);
        ASSERT_TRUE(Shown(c.popover));
        ZRMXPopoverView* popover = c.popover();
        const QRect geometry = popover->frameGeometry();
        EXPECT_TRUE(area.contains(geometry))
            << geometry.x() << "," << geometry.y() << " " << geometry.width() << " x " << geometry.height();

        // The tip touches the middle of one of the anchor's edges.
        const QRect anchor(c.anchor->mapToGlobal(QPoint(0, 0)), c.anchor->size());
        const QPoint middle = anchor.center();
        const QPoint edges[] = {{middle.x(), anchor.bottom()},
                                {middle.x(), anchor.top()},
                                {anchor.right(), middle.y()},
                                {anchor.left(), middle.y()}};
        EXPECT_NE(std::end(edges), std::find(std::begin(edges), std::end(edges), popover->anchorPoint()))
            << popover->anchorPoint().x() << "," << popover->anchorPoint().y();
        // The arrow's tip: the popover's pixel next to that point (a popover
        // above or left of its anchor ends just before it).
        const QPoint local = popover->anchorPoint() - popover->pos();
        const QPoint tip(std::min(local.x(), popover->width() - 1), std::min(local.y(), popover->height() - 1));
        EXPECT_TRUE(popover->mask().contains(tip)) << tip.x() << "," << tip.y();

        channels->closePopovers();
        viewModel->localMixOutputSelectionViewModel()->closePopover();
        if (ZRMXPopoverView* help = viewModel->streamMixHelpViewModel()->popover())
            help->hide();
        EXPECT_TRUE(RunUntil([&] { return c.popover() == nullptr || !c.popover()->isVisible(); }));
    }
}

} // namespace main_view_model_window_test
