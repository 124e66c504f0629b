// The channel strip wired to its view model over the real models on the
// simulated machine: the strip shows the channel, the user's clicks and
// drags on it reach the mixer configuration and the driver, availability
// and the microphone's hardware mute show on it, and the channel row finds
// the strips of its view models.

#include "support/UserInput.h"

#include "InputMixerModel.h"
#include "InputMixerView.h"
#include "InputMixerViewModel.h"
#include "ZRMXAudioDevicePopup.h"
#include "ZRMXChannelListView.h"
#include "ZRMXPopoverButton.h"
#include "ZRMXStyle.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTSVGIconButton.h"
#include "ZRQTSVGIconCheckbox.h"
#include "ZRQTSVGIconDescription.h"

#include "../../core/models/support/ZRMXServiceOnEngine.h"
#include "support/EventWait.h"
#include "support/StandInChannelStrip.h"
#include "support/ViewModelsTestApplication.h"

#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace input_mixer_strip_on_engine_test
{

using ZRMX_Settings::ZRMXInputSelector;

class StripOnTheMachine : public ZRMXServiceOnEngine
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        ZRMXServiceOnEngine::SetUp();
        ASSERT_TRUE(service()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        TakeJournal();
        window = std::make_unique<QWidget>();
        window->resize(200, 320);
        window->move(60, 60);
        strip = new InputMixerView(window.get());
        strip->setGeometry(20, 20, 143, 290);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        viewModel.reset();
        window.reset();
        ZRMXServiceOnEngine::TearDown();
    }

    static ZRMXInputSelector StripInput(const std::string& name)
    {
        for (const ZRMXInputSelector& input : service()->getInputs())
            if (input.GetName().rfind(name, 0) == 0)
                return input;
        ADD_FAILURE() << "no input " << name;
        return ZRMXInputSelector();
    }
    static ZRMXInputSelector StripMicrophone()
    {
        for (const ZRMXInputSelector& input : service()->getInputs())
            if (input.GetType() == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
                return input;
        ADD_FAILURE() << "no microphone";
        return ZRMXInputSelector();
    }
    void Wire(const ZRMXInputSelector& input)
    {
        model = std::make_shared<InputMixerModel>(input);
        strip->setModelId(model->modelId());
        viewModel = std::make_unique<InputMixerViewModel>(model, strip);
    }
    void ClickCentre(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // The crosspoint gains the driver took since the last call.
    std::vector<int32_t> Crosspoints()
    {
        std::vector<int32_t> values;
        for (const MXDRV_JournalEntry& entry : TakeJournal())
            if (entry.kind == 0)
                values.push_back(entry.value);
        return values;
    }

    std::unique_ptr<QWidget> window;
    InputMixerView* strip = nullptr;
    std::shared_ptr<InputMixerModel> model;
    std::unique_ptr<InputMixerViewModel> viewModel;
};

// The strip shows the channel as the settings file holds it; filling it is
// no user change.
TEST_F(StripOnTheMachine, TheStripShowsTheChannel)
{
    QSignalSpy local(strip, &InputMixerView::localGainChanged);
    QSignalSpy muted(strip, &InputMixerView::localMutedChanged);
    QSignalSpy linked(strip, &InputMixerView::linkGainsChanged);
    Wire(StripInput("Mixora Browser"));
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);
    viewModel->refreshView();
    EXPECT_EQ(75, strip->localSlider()->value());
    EXPECT_EQ(viewModel->streamVolume(), strip->streamSlider()->value());
    EXPECT_TRUE(strip->localMuteCheckBox()->isChecked());
    EXPECT_EQ(QStringLiteral("Click to unmute"), strip->localMuteCheckBox()->toolTip());
    EXPECT_EQ(viewModel->isStreamMuted(), strip->streamMuteCheckBox()->isChecked());
    EXPECT_EQ(viewModel->isLinked(), strip->linkCheckBox()->isChecked());
    EXPECT_EQ(QStringLiteral("Browser"), strip->audioDevicePopup()->name());
    ZRQTSVGIconButton* icon = strip->audioDevicePopup()->iconButton();
    EXPECT_FALSE(icon->isHidden());
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(QSize(16, 16), icon->iconSize());
    for (QSignalSpy* spy : {&local, &muted, &linked, &changed})
        EXPECT_EQ(0, spy->count());
}

// Clicks and drags on the strip's controls reach the model, the mixer
// configuration and the driver.
TEST_F(StripOnTheMachine, TheUsersChangesReachTheMixer)
{
    Wire(StripInput("Mixora Music"));
    viewModel->setLinked(false);
    viewModel->setLocalVolume(40);
    viewModel->setStreamVolume(70);
    TakeJournal();
    QSignalSpy changed(viewModel.get(), &InputMixerViewModel::inputMixerChanged);

    const bool localMuted = model->isLocalMuted();
    const bool streamMuted = model->isStreamMuted();
    ClickCentre(strip->localMuteCheckBox());
    EXPECT_EQ(!localMuted, model->isLocalMuted());
    ClickCentre(strip->streamMuteCheckBox());
    EXPECT_EQ(!streamMuted, model->isStreamMuted());
    EXPECT_EQ(2, changed.count());
    EXPECT_FALSE(TakeJournal().empty());
    ClickCentre(strip->localMuteCheckBox());
    ClickCentre(strip->streamMuteCheckBox());

    // Linking stores the spacing of the faders; a drag then moves both.
    ClickCentre(strip->linkCheckBox());
    EXPECT_TRUE(model->isLinked());
    EXPECT_DOUBLE_EQ(0.3, model->linkedDelta());
    EXPECT_EQ(QStringLiteral("Unlink faders"), strip->linkCheckBox()->toolTip());
    mixora::test::DragFaderBy(strip->localSlider(), 6);
    const int local = strip->localSlider()->value();
    EXPECT_GT(local, 40);
    EXPECT_EQ(local, viewModel->localVolume());
    EXPECT_EQ(local + 30, strip->streamSlider()->value());
    EXPECT_EQ(local + 30, viewModel->streamVolume());
    EXPECT_NEAR(local / 100.0, model->localGain(), 1e-9);

    // At the top of the stream fader the linked local fader is held back.
    mixora::test::DragFaderBy(strip->localSlider(), 100 - local);
    EXPECT_EQ(100, strip->streamSlider()->value());
    EXPECT_EQ(70, strip->localSlider()->value());
    EXPECT_EQ(70, viewModel->localVolume());

    // Unlinked again, a click beside the handle reaches the driver as the
    // gain of the channel's crosspoints.
    ClickCentre(strip->linkCheckBox());
    EXPECT_FALSE(model->isLinked());
    TakeJournal();
    QTest::mouseClick(strip->streamSlider(), Qt::LeftButton, {}, mixora::test::FaderPointOf(strip->streamSlider(), 20));
    const int shown = strip->streamSlider()->value();
    EXPECT_LT(shown, 40);
    EXPECT_EQ(shown, viewModel->streamVolume());
    EXPECT_EQ(70, viewModel->localVolume());
    const std::vector<int32_t> moved = Crosspoints();
    ASSERT_FALSE(moved.empty());
    service()->setInputGain(model->inputSelector(), ZRMXMixerTypeStream, 0.9);
    Crosspoints();
    service()->setInputGain(model->inputSelector(), ZRMXMixerTypeStream, shown / 100.0);
    EXPECT_EQ(moved, Crosspoints());
}

// An input that is gone greys its strip, hides its icon and names itself
// in the link box's warning, also when the strip is first filled.
TEST_F(StripOnTheMachine, AnUnavailableInput)
{
    Wire(StripInput("Mixora Music"));
    viewModel->setAvailable(false);
    EXPECT_FALSE(strip->localSlider()->isEnabled());
    EXPECT_FALSE(strip->streamMuteCheckBox()->isEnabled());
    EXPECT_TRUE(strip->audioDevicePopup()->iconButton()->isHidden());
    EXPECT_EQ(QStringLiteral("Input \"Music\" is not available."), strip->linkCheckBox()->toolTip());
    EXPECT_EQ(QSize(24, 24), strip->linkCheckBox()->size());

    // A new view model and strip over the unavailable input: the strip gets
    // its availability before its name, and the warning still names it.
    viewModel.reset();
    delete strip;
    strip = new InputMixerView(window.get());
    strip->setGeometry(20, 20, 143, 290);
    strip->show();
    viewModel = std::make_unique<InputMixerViewModel>(model, strip);
    EXPECT_FALSE(strip->isAvailable());
    EXPECT_EQ(QStringLiteral("Input \"Music\" is not available."), strip->linkCheckBox()->toolTip());

    viewModel->setAvailable(true);
    EXPECT_TRUE(strip->localSlider()->isEnabled());
    EXPECT_FALSE(strip->audioDevicePopup()->iconButton()->isHidden());
    EXPECT_EQ(QSize(16, 16), strip->linkCheckBox()->size());
    EXPECT_EQ(viewModel->isLinked() ? QStringLiteral("Unlink faders") : QStringLiteral("Link faders"),
              strip->linkCheckBox()->toolTip());
}

// The microphone's hardware mute recolours the strip's name-button arrow.
TEST_F(StripOnTheMachine, TheMicrophonesHardwareMuteShowsOnTheNameButton)
{
    Wire(StripMicrophone());
    ZRMXMicHardwareSettings muted;
    muted.mute = true;
    viewModel->hardwareSettingsChanged(StripMicrophone().GetHardwareId(), muted, {"Microphone Mute"});
    ZRQTSVGIconDescription expected;
    ZRMXStyle::mutedIconColors(expected);
    const ZRQTSVGIconDescription arrow = strip->nameButton()->iconDescription();
    EXPECT_EQ(QStringLiteral("popoverDown.svg"), arrow.fileName());
    for (int state = 0; state < 3; ++state)
        EXPECT_EQ(expected.color(state, 0), arrow.color(state, 0)) << state;

    viewModel->hardwareSettingsChanged(StripMicrophone().GetHardwareId(), ZRMXMicHardwareSettings(),
                                       {"Microphone Mute"});
    ZRMXStyle::popoverIconColors(expected);
    EXPECT_EQ(expected.color(0, 0), strip->nameButton()->iconDescription().color(0, 0));
}

// The channel row made with strips for view models: clicks come back with
// the model's id, and removing the channel deletes its strip under the view
// model, which goes on without it.
TEST_F(StripOnTheMachine, TheRowFindsTheStripsOfItsViewModels)
{
    ZRMXChannelListView list;
    list.resize(900, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.reset();
    std::vector<std::shared_ptr<InputMixerModel>> models;
    std::vector<std::unique_ptr<InputMixerViewModel>> viewModels;
    for (const char* name : {"Mixora System", "Mixora Music", "Mixora Game"})
    {
        models.push_back(std::make_shared<InputMixerModel>(StripInput(name)));
        InputMixerView* view = list.addChannel(false);
        view->setModelId(models.back()->modelId());
        viewModels.push_back(std::make_unique<InputMixerViewModel>(models.back(), view));
    }
    const int music = models[1]->modelId();
    InputMixerView* view = list.channelView(music);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(QStringLiteral("Music"), view->audioDevicePopup()->name());
    ASSERT_TRUE(mixora::apptest::RunUntil([&] { return view->isVisible(); }));

    QSignalSpy name(&list, &ZRMXChannelListView::nameButtonClicked);
    QTest::mouseClick(view->nameButton(), Qt::LeftButton, {}, view->nameButton()->rect().center());
    ASSERT_EQ(1, name.count());
    EXPECT_EQ(music, name.at(0).at(0).toInt());

    list.removeChannel(music);
    EXPECT_EQ(nullptr, list.channelView(music));
    EXPECT_EQ(nullptr, viewModels[1]->view());
    viewModels[1]->setLocalVolume(33);
    EXPECT_EQ(33, viewModels[1]->localVolume());
    EXPECT_EQ(2, list.channelViews().size());
}

} // namespace input_mixer_strip_on_engine_test
