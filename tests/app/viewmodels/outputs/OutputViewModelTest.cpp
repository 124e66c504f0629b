#include "OutputViewModel.h"
#include "OutputModel.h"
#include "ZRMXVolumeSlider.h"
#include "ZRQTLevelmeterHStereo.h"
#include "ZRQTLevelmeterStereoViewModel.h"
#include "ZRQTSVGIconCheckbox.h"

#include "../../core/models/support/ZRMXServiceOnEngine.h"
#include "support/EventWait.h"
#include "support/StandInOutputStrip.h"
#include "support/UserInput.h"
#include "support/ViewModelsTestApplication.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>
#include <memory>

namespace output_view_model_test
{

using mixora::test::StandInOutputStrip;
using ZRMX_Settings::ZRMXOutputSelector;

// The engine on the simulated machine with the full settings file, its
// mixers configured (the microphone's headphones as the monitor mix's
// output), the models of both mixes and two shown output strips.
class OutputStrips : public ZRMXServiceOnEngine
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, mixora::test::ViewModelsTestApplication());
        ZRMXServiceOnEngine::SetUp();
        ASSERT_TRUE(service()->configureMixer(ZRMXManager::MixerLayout).Succeeded());
        TakeJournal();
        for (auto* strip : {&first, &second})
        {
            *strip = std::make_unique<StandInOutputStrip>();
            (*strip)->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(strip->get()));
        }
        second->move(first->x(), first->y() + 120);
    }
    void TearDown() override
    {
        viewModel.reset();
        first.reset();
        second.reset();
        ZRMXServiceOnEngine::TearDown();
    }
    void Make(int mixerType, StandInOutputStrip* strip)
    {
        model = std::make_shared<OutputModel>(mixerType);
        viewModel = std::make_unique<OutputViewModel>(model, strip);
        if (strip != nullptr)
            strip->calls.clear();
    }
    // Output level changes the driver accepted since the last call.
    int TakeOutputLevels()
    {
        int levels = 0;
        for (const MXDRV_JournalEntry& entry : TakeJournal())
            levels += entry.kind == 1 ? 1 : 0;
        return levels;
    }
    static QPoint PointOf(ZRMXVolumeSlider* fader, int value)
    {
        QStyleOptionSlider option;
        option.initFrom(fader);
        option.orientation = fader->orientation();
        option.minimum = fader->minimum();
        option.maximum = fader->maximum();
        option.sliderPosition = value;
        option.sliderValue = value;
        option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
        return fader->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, fader).center();
    }

    std::unique_ptr<StandInOutputStrip> first;
    std::unique_ptr<StandInOutputStrip> second;
    std::shared_ptr<OutputModel> model;
    std::unique_ptr<OutputViewModel> viewModel;
};

// The model takes the volume limited to 0..1 and only when it changed; the
// strip is given the value as asked; every call is a change signal.
TEST_F(OutputStrips, VolumeTable)
{
    Make(1, first.get());
    const struct
    {
        int request;
        double stored;
        int shown;
        bool written;
    } cases[] = {
        {40, 0.4, 40, true},    {40, 0.4, 40, false}, {120, 1.0, 40, true},
        {100, 1.0, 100, false}, {-5, 0.0, 100, true}, {0, 0.0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        TakeOutputLevels();
        first->calls.clear();
        QSignalSpy changed(viewModel.get(), &OutputViewModel::outputMixerChanged);
        viewModel->setVolume(c.request);
        EXPECT_DOUBLE_EQ(c.stored, service()->getOutputVolume(1));
        EXPECT_EQ(QStringList{QStringLiteral("setVolume %1").arg(c.request)}, first->calls);
        EXPECT_EQ(c.shown, first->fader->value());
        EXPECT_EQ(1, changed.count());
        EXPECT_EQ(c.written, TakeOutputLevels() > 0);
    }
}

// The user's moves on the strip reach the model; a value the program sets
// does not come back.
TEST_F(OutputStrips, TheStripsFaderAndMuteBox)
{
    Make(1, first.get());
    viewModel->setVolume(10);
    QSignalSpy changed(viewModel.get(), &OutputViewModel::outputMixerChanged);
    QTest::mouseClick(first->fader, Qt::LeftButton, {}, PointOf(first->fader, 70));
    EXPECT_EQ(1, changed.count());
    EXPECT_GT(viewModel->volume(), 10);
    EXPECT_EQ(first->fader->value(), viewModel->volume());

    const bool muted = viewModel->isMuted();
    QTest::mouseClick(first->mute, Qt::LeftButton, {}, first->mute->rect().center());
    EXPECT_EQ(!muted, viewModel->isMuted());
    EXPECT_EQ(!muted, service()->getOutputMuted(1));
    EXPECT_EQ(2, changed.count());
    viewModel->setMuted(muted);
    EXPECT_EQ(muted, first->mute->isChecked());
    EXPECT_EQ(3, changed.count());
}

// The monitor mix's strip shows the output device; the stream mix's strip
// is never given one from here.
TEST_F(OutputStrips, OnlyTheMonitorMixShowsItsDevice)
{
    Make(2, first.get());
    viewModel->refreshView();
    EXPECT_EQ((QStringList{QStringLiteral("setVolume %1").arg(viewModel->volume()),
                           QStringLiteral("setMuted %1").arg(viewModel->isMuted())}),
              first->calls);

    Make(1, first.get());
    viewModel->refreshView();
    ASSERT_EQ(3, first->calls.size());
    EXPECT_EQ(QStringLiteral("setOutputSelector ") + QString::fromStdString(service()->getOutput(1).GetOutputId()),
              first->calls.at(2));
    EXPECT_FALSE(first->shownOutput.empty());
}

// A chosen device goes to the monitor mix and is shown; without a model it
// is still shown; showOutput leaves the model alone.
TEST_F(OutputStrips, ChoosingAnOutputDevice)
{
    ZRMXOutputSelector device;
    for (const ZRMXOutputSelector& output : engine()->GetAvailableOutputs(ZRMX_Settings::ZRMXOutputTypeUnspecified, ""))
        if (output.GetType() == ZRMX_Settings::ZRMXOutputTypeRenderDevice)
            device = output;
    ASSERT_FALSE(device.empty());
    const ZRMXOutputSelector before = service()->getOutput(1);
    ASSERT_NE(before, device);

    Make(1, first.get());
    QSignalSpy changed(viewModel.get(), &OutputViewModel::outputMixerChanged);
    viewModel->showOutput(device);
    EXPECT_EQ(device.GetOutputId(), first->shownOutput.GetOutputId());
    EXPECT_EQ(before.GetOutputId(), service()->getOutput(1).GetOutputId());

    viewModel->setOutput(device, true);
    EXPECT_EQ(device.GetOutputId(), service()->getOutput(1).GetOutputId());
    EXPECT_EQ(0, changed.count());

    model.reset();
    first->calls.clear();
    viewModel->setOutput(before, true);
    EXPECT_EQ(device.GetOutputId(), service()->getOutput(1).GetOutputId());
    EXPECT_EQ(QStringList{QStringLiteral("setOutputSelector ") + QString::fromStdString(before.GetOutputId())},
              first->calls);
}

// Moving to another strip cuts the old strip's connections first and fills
// the new one; its meter follows.
TEST_F(OutputStrips, MovingToAnotherStrip)
{
    Make(1, first.get());
    viewModel->setVolume(20);
    viewModel->setView(second.get());
    EXPECT_EQ(second.get(), viewModel->view());
    EXPECT_EQ(20, second->fader->value());
    EXPECT_TRUE(second->calls.contains(QStringLiteral("setVolume 20")));

    QSignalSpy changed(viewModel.get(), &OutputViewModel::outputMixerChanged);
    QTest::mouseClick(first->fader, Qt::LeftButton, {}, PointOf(first->fader, 80));
    QTest::mouseClick(first->mute, Qt::LeftButton, {}, first->mute->rect().center());
    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(20, viewModel->volume());

    QTest::mouseClick(second->fader, Qt::LeftButton, {}, PointOf(second->fader, 80));
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(second->fader->value(), viewModel->volume());

    // The same strip again: still one connection each.
    viewModel->setView(second.get());
    QTest::mouseClick(second->mute, Qt::LeftButton, {}, second->mute->rect().center());
    EXPECT_EQ(2, changed.count());
}

// The meter runs from construction on and is emptied when the view model
// goes.
TEST_F(OutputStrips, TheMeterRunsForTheViewModelsLife)
{
    for (int type : {0, 1, 2, 4, 5, 6})
        for (uint32_t index = 0; index < 32; ++index)
            driver().MXDRV_SetMeterOverride(mDevice, type, index, -600);
    Make(1, first.get());
    ZRQTLevelmeterStereoViewModel::startTimer(33);
    EXPECT_TRUE(mixora::apptest::RunUntil([this] { return first->meter->leftLevel() > 0.0; }));

    // Moved to the second strip, the meter feeds that one; without a strip
    // it feeds none.
    viewModel->setView(second.get());
    EXPECT_TRUE(mixora::apptest::RunUntil([this] { return second->meter->leftLevel() > 0.0; }));
    viewModel->setView(nullptr);
    second->meter->setLeftLevel(0.0);
    viewModel->levelmeterViewModel()->tick();
    EXPECT_DOUBLE_EQ(0.0, second->meter->leftLevel());
    viewModel->setView(second.get());
    ZRQTLevelmeterStereoViewModel::stopTimer();
    driver().MXDRV_ClearMeterOverrides(mDevice);
    viewModel.reset();
    EXPECT_DOUBLE_EQ(0.0, second->meter->leftLevel());
    EXPECT_DOUBLE_EQ(0.0, second->meter->rightLevel());
}

// A model that is gone: defaults, no writes and no signals; built over a
// gone model there is no meter and moving strips still works.
TEST_F(OutputStrips, AGoneModel)
{
    Make(1, first.get());
    viewModel->setVolume(30);
    model.reset();
    QSignalSpy changed(viewModel.get(), &OutputViewModel::outputMixerChanged);
    EXPECT_EQ(0, viewModel->volume());
    EXPECT_FALSE(viewModel->isMuted());
    EXPECT_TRUE(viewModel->output().empty());
    first->calls.clear();
    viewModel->setVolume(70);
    viewModel->setMuted(true);
    viewModel->refreshView();
    EXPECT_EQ(0, changed.count());
    EXPECT_TRUE(first->calls.isEmpty());
    EXPECT_DOUBLE_EQ(0.3, service()->getOutputVolume(1));

    OutputViewModel late(std::weak_ptr<OutputModel>(), first.get());
    EXPECT_EQ(nullptr, late.levelmeterViewModel());
    late.setView(second.get());
    late.setView(nullptr);
    EXPECT_EQ(nullptr, late.view());
}

// A strip that Qt deletes first leaves the view model working without it.
TEST_F(OutputStrips, AStripDeletedFirst)
{
    Make(2, first.get());
    first.reset();
    EXPECT_EQ(nullptr, viewModel->view());
    QSignalSpy changed(viewModel.get(), &OutputViewModel::outputMixerChanged);
    viewModel->setVolume(55);
    viewModel->showOutput(service()->getOutput(1));
    viewModel->refreshView();
    viewModel->levelmeterViewModel()->tick();
    EXPECT_EQ(1, changed.count());
    EXPECT_EQ(55, viewModel->volume());
    viewModel.reset();
}

} // namespace output_view_model_test
