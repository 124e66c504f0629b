// mixora: no-unity-build (replaces the C library's allocator for the whole program)
// The meters of the main window once the program runs idle: the window
// shown with a strip per channel and both output strips, mixing on, the
// engine's "levels" thread polling the driver's meters (held at steady
// levels), nobody at the controls. A tick of the meters' shared timer, which
// reads every meter's levels from the engine and hands them to its bars,
// takes nothing from the heap on the GUI thread: every allocation of this
// test program is counted per thread.

#include "InputMixerView.h"
#include "MainViewModel.h"
#include "MainWindow.h"
#include "OutputView.h"
#include "ZRMXChannelListView.h"
#include "ZRMXChannelListViewModel.h"
#include "ZRQTLevelmeterStereoBase.h"
#include "ZRQTLevelmeterStereoViewModel.h"

#include "support/EventWait.h"
#include "support/ViewModelsOnEngine.h"

#include "../../../support/ThreadEventCounts.h"

#include <QMetaMethod>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace main_view_model_meter_tick_test
{

using mixora::apptest::RunUntil;
using thread_events::HeapAllocationEvents;
using thread_events::PerThreadCounts;

// Every meter the driver reports, held at -24 dB: the meters read 0.6.
constexpr int16_t kSteadyMeterLevel = -2400;
constexpr double kSteadyLevel = 0.6;

class MainViewModelMeterTick : public ViewModelsOnEngine
{
protected:
    void SetUp() override
    {
        if (thread_events::kSanitized)
            GTEST_SKIP() << "sanitizer runtimes allocate on their own";
        ViewModelsOnEngine::SetUp();
        for (int type : {0, 1, 2, 4, 5, 6})
            for (uint32_t index = 0; index < 16; ++index)
                driver().MXDRV_SetMeterOverride(mDevice, type, index, kSteadyMeterLevel);
        MainViewModel* viewModel = MainViewModel::instance();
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
        driver().MXDRV_ClearMeterOverrides(mDevice);
        ViewModelsOnEngine::TearDown();
    }

    // The meters of the window: a strip per channel and both outputs.
    std::vector<ZRQTLevelmeterStereoBase*> Meters() const
    {
        std::vector<ZRQTLevelmeterStereoBase*> meters;
        for (InputMixerView* strip : window->channelList()->channelViews())
            meters.push_back(strip->levelmeter());
        for (OutputView* strip : {window->localMixOutputView(), window->streamMixOutputView()})
            meters.push_back(strip->levelmeter());
        return meters;
    }
    // The driver's meter fetches so far (the levels thread makes four a
    // pass, two per mix).
    uint32_t MeterFetches() { return driver().MXDRV_GetCallCount("TUSBAUDIO_GetDspProperty:301"); }
    // One tick of the shared timer, as the running timer emits it.
    static void Tick()
    {
        QMetaMethod::fromSignal(&QTimer::timeout)
            .invoke(ZRQTLevelmeterStereoViewModel::sharedTimer(), Qt::DirectConnection);
    }

    MainWindow* window = nullptr;
};

TEST_F(MainViewModelMeterTick, ATickOfTheMetersTakesNothingFromTheHeapOnceTheProgramRuns)
{
    const std::vector<ZRQTLevelmeterStereoBase*> meters = Meters();
    ASSERT_GE(meters.size(), 3u);
    // The steady levels reach the meters (the microphone's strip and the
    // stream mix, whose output the levels thread reads last in a pass), and
    // two more whole passes go by, so that nothing changes from now on.
    ASSERT_TRUE(RunUntil(
        [&]
        {
            Tick();
            return meters.front()->leftLevel() == kSteadyLevel && meters.back()->rightLevel() == kSteadyLevel;
        }));
    const uint32_t fetched = MeterFetches();
    ASSERT_TRUE(RunUntil([&] { return MeterFetches() >= fetched + 8; }));
    Tick();
    QCoreApplication::processEvents();

    // The ticks are counted one by one; between them the program runs on.
    constexpr int kTicks = 60;
    int64_t allocations = 0;
    for (int i = 0; i < kTicks; ++i)
    {
        const int64_t before = PerThreadCounts<HeapAllocationEvents>::OfThisThread();
        Tick();
        allocations += PerThreadCounts<HeapAllocationEvents>::OfThisThread() - before;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(0, allocations) << "heap allocations in " << kTicks << " ticks of " << meters.size() << " meters";
    EXPECT_EQ(kSteadyLevel, meters.front()->rightLevel());
    EXPECT_EQ(kSteadyLevel, meters.back()->leftLevel());
}

} // namespace main_view_model_meter_tick_test

// Every allocation of the process is counted for its thread.
#include "../../../support/ThreadEventHooks.h"
