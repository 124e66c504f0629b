#pragma once

// What the real-time tests share: the per-thread event counters of
// ThreadEventCounts.h, and the audio paths that they measure: a
// capture unit into a render bridge, and eight capture units into one PCM
// mixer, all on manual clocks that the test's thread ticks. Each scenario
// warms up, then opens a window of a few hundred periods; the test decides
// what it counts in that window.

#include "../../../../support/ThreadEventCounts.h"
#include "../../support/WindowsTestSupport.h"

#include "SimMachine.h"
#include "ZRAVAudioMixerPCM.h"
#include "ZRAVConstants.h"
#include "ZRAVManager.h"
#include "ZRAVMemoryPoolRAM.h"
#include "ZRAVSinkAudioRendererWASAPI.h"
#include "ZRAVSourceAudioCaptureWASAPI.h"
#include "ZRAVUnitInputPin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace realtime_test
{
using thread_events::CurrentTid;
using thread_events::Describe;
using thread_events::kSanitized;
using thread_events::Moved;
using thread_events::PerThreadCounts;
using thread_events::ThreadEvents;
using thread_events::ThreadName;

// Waits until the condition holds; false after the guard time (a hang).
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds guard = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Ticks the manual clock until every stream has moved on `periods` times:
// a stream that has not started yet when a tick falls due misses it, so the
// clock goes on ticking until all of them run.
template <class Progress>
bool WarmUp(int periods, Progress progress)
{
    for (int ticks = 0; ticks < 100 * periods; ++ticks)
    {
        const uint64_t before = progress();
        mixora::sim::AdvanceTime(10000000);
        WaitUntil([&] { return progress() != before; }, std::chrono::milliseconds(50));
        if (progress() >= static_cast<uint64_t>(periods))
            return true;
    }
    return false;
}

// Counts what a capture unit delivers, on its audio thread, and remembers
// which thread that is.
class DeliveryCounter : public ZRAVMediaBufferDelegate
{
public:
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>&) override
    {
        tid.store(CurrentTid(), std::memory_order_relaxed);
        delivered.fetch_add(1, std::memory_order_release);
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "DeliveryCounter"; }

    std::atomic<uint64_t> delivered{0};
    std::atomic<long> tid{0};
};

// The audio threads of a window: each capture thread with the packets it
// delivered, and the render thread's cycles (its thread is not known by
// id: it is every other audio thread).
struct WindowProgress
{
    std::vector<ThreadEvents> captures;
    int64_t renderCycles = 0;
};

// What a test does around the counted window: `open` right before the
// first counted period, `close` right after the last one; in the mix,
// `beforePull` and `afterPull` (when set) around each counted pull of the
// mixer's bus on the test's thread.
struct CountedWindow
{
    std::function<void()> open;
    std::function<void(const WindowProgress&)> close;
    std::function<void()> beforePull = {};
    std::function<void()> afterPull = {};
};

class RealtimeFixture : public windows_test::WindowsFixture
{
protected:
    static constexpr int kWarmUpPeriods = 150;
    static constexpr int kCountedPeriods = 300;

    std::string AddCapture(const std::string& name, uint32_t rate)
    {
        mixora::sim::EndpointConfig c = Endpoint(eCapture, name, "Bench");
        c.clock = mixora::sim::ClockMode::Manual;
        c.rate = rate;
        c.source.kind = mixora::sim::SourceKind::Sine;
        return mixora::sim::AddEndpoint(c);
    }

    std::string AddSpeakers()
    {
        mixora::sim::EndpointConfig c = Endpoint(eRender, "Speakers", "HD Audio");
        c.clock = mixora::sim::ClockMode::Manual;
        return mixora::sim::AddEndpoint(c);
    }

    static std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> MakeCapture(const std::string& path)
    {
        auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
        unit->InitSource(ZRAVPinMode::Passthrough);
        unit->SetStringProperty(kZRAVKeyDevicePath, path);
        unit->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 20);
        return unit;
    }

    // The RAM pool grows to the most blocks that were ever in use at once.
    // Eight producers that deliver at the same instant, with the queues
    // full, hold a few more blocks than a warm-up is sure to see; a pipeline
    // reaches that peak once and never again, so the test takes those blocks
    // before its window instead of waiting for the moment.
    static void ReservePoolBlocks(int64_t bytes, int count)
    {
        std::shared_ptr<ZRAVMemoryPoolRAM> pool = ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM();
        ASSERT_TRUE(pool);
        std::vector<uint8_t*> blocks;
        for (int i = 0; i < count; ++i)
            blocks.push_back(pool->Alloc("RealtimeTest", bytes, false));
        for (uint8_t* block : blocks)
            pool->Free(block);
    }

    // One capture unit into one render bridge, as the product's inputs and
    // outputs connect them; the window counts capture packets and render
    // cycles.
    void RunBridge(uint32_t captureRate, const CountedWindow& window)
    {
        const std::string mic = AddCapture("Microphone", captureRate);
        const std::string speakers = AddSpeakers();
        auto capture = MakeCapture(mic);
        ZRAVSinkConfiguration configuration;
        configuration.sinkType = ZRAVSinkAudioRendererWASAPI::kUnitTypeBridge;
        auto render = std::make_shared<ZRAVSinkAudioRendererWASAPI>(configuration);
        render->SetStringProperty(kZRAVKeyAudioRendererDevicePath, speakers);
        ASSERT_TRUE(render->Init().Succeeded());
        ASSERT_TRUE(render->SetUnitState(ZRAVUnitState::Running).Succeeded());
        auto counter = std::make_shared<DeliveryCounter>();
        capture->AddOutputPinReceiver(0, render->GetInputPin(0));
        capture->AddOutputPinReceiver(0, counter);
        ASSERT_TRUE(capture->SetUnitState(ZRAVUnitState::Running).Succeeded());

        auto tick = [&]
        {
            const uint64_t cycles = render->GetCycleCount();
            const uint64_t delivered = counter->delivered.load(std::memory_order_acquire);
            mixora::sim::AdvanceTime(10000000);
            return WaitUntil([&] { return render->GetCycleCount() != cycles; }) &&
                   WaitUntil([&] { return counter->delivered.load(std::memory_order_acquire) != delivered; });
        };
        ASSERT_TRUE(
            WarmUp(kWarmUpPeriods, [&] { return std::min(render->GetCycleCount(), counter->delivered.load()); }));
        // The capture packets, and the render side's buffers at its own rate.
        ReservePoolBlocks(static_cast<int64_t>(captureRate / 100) * 8, 4);
        ReservePoolBlocks(480 * 8, 4);

        WindowProgress progress;
        progress.captures.reserve(1);
        const uint64_t cyclesBefore = render->GetCycleCount();
        const uint64_t deliveredBefore = counter->delivered.load();
        bool progressed = true;
        window.open();
        for (int i = 0; i < kCountedPeriods && progressed; ++i)
            progressed = tick();
        const uint64_t cycles = render->GetCycleCount() - cyclesBefore;
        const uint64_t delivered = counter->delivered.load() - deliveredBefore;
        progress.captures.push_back({counter->tid.load(), static_cast<int64_t>(delivered)});
        progress.renderCycles = static_cast<int64_t>(cycles);
        window.close(progress);
        ASSERT_TRUE(progressed);
        EXPECT_GE(cycles, static_cast<uint64_t>(kCountedPeriods));
        EXPECT_GE(delivered, static_cast<uint64_t>(kCountedPeriods));

        capture->SetUnitState(ZRAVUnitState::Paused);
        capture->Deinit();
        render->Deinit();
    }

    // Eight capture units deliver into the eight slots of a PCM mixer whose
    // bus 0 routes them all; the test's thread pulls the bus once per
    // period.
    void RunEightInputMix(const CountedWindow& window)
    {
        constexpr int kInputs = 8;
        auto mixer = std::make_shared<ZRAVAudioMixerPCM>(ZRAVFilterConfiguration{ZRAVFilterTypeAudioMixerPCM, false});
        ASSERT_EQ(mixer->Init(), ZRAVResult::Ok);
        ASSERT_EQ(mixer->SetUnitState(ZRAVUnitState::Running), ZRAVResult::Ok);
        std::vector<std::shared_ptr<ZRAVSourceAudioCaptureWASAPI>> captures;
        std::vector<std::shared_ptr<DeliveryCounter>> counters;
        for (int slot = 0; slot < kInputs; ++slot)
        {
            mixer->GetBus(0).SetRouted(slot, true);
            auto capture = MakeCapture(AddCapture("Line " + std::to_string(slot), 48000));
            auto counter = std::make_shared<DeliveryCounter>();
            capture->AddOutputPinReceiver(0, mixer->GetInputPin(slot));
            capture->AddOutputPinReceiver(0, counter);
            ASSERT_TRUE(capture->SetUnitState(ZRAVUnitState::Running).Succeeded());
            captures.push_back(capture);
            counters.push_back(counter);
        }

        std::vector<uint64_t> seen(kInputs);
        int64_t pulled = 0;
        bool counting = false;
        auto tick = [&]
        {
            for (int slot = 0; slot < kInputs; ++slot)
                seen[static_cast<size_t>(slot)] = counters[static_cast<size_t>(slot)]->delivered.load();
            mixora::sim::AdvanceTime(10000000);
            for (int slot = 0; slot < kInputs; ++slot)
                if (!WaitUntil(
                        [&] {
                            return counters[static_cast<size_t>(slot)]->delivered.load() !=
                                   seen[static_cast<size_t>(slot)];
                        }))
                    return false;
            std::shared_ptr<ZRAVAudioBuffer> out;
            if (counting && window.beforePull)
                window.beforePull();
            const bool mixed =
                mixer->PullAudioFrameForDuration(ZRAVTimestamp(-1), &out, ZRAVDuration(10000), 0).Succeeded() && out;
            if (counting && window.afterPull)
                window.afterPull();
            if (mixed)
                ++pulled;
            return true;
        };
        ASSERT_TRUE(WarmUp(kWarmUpPeriods,
                           [&]
                           {
                               uint64_t least = counters[0]->delivered.load();
                               for (const auto& counter : counters)
                                   least = std::min(least, counter->delivered.load());
                               return least;
                           }));
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(tick());
        ReservePoolBlocks(480 * 8, 2 * kInputs);

        WindowProgress progress;
        progress.captures.reserve(kInputs);
        std::vector<uint64_t> deliveredBefore(kInputs);
        for (int slot = 0; slot < kInputs; ++slot)
            deliveredBefore[static_cast<size_t>(slot)] = counters[static_cast<size_t>(slot)]->delivered.load();
        bool progressed = true;
        pulled = 0;
        window.open();
        counting = true;
        for (int i = 0; i < kCountedPeriods && progressed; ++i)
            progressed = tick();
        counting = false;
        for (int slot = 0; slot < kInputs; ++slot)
        {
            const DeliveryCounter& counter = *counters[static_cast<size_t>(slot)];
            progress.captures.push_back(
                {counter.tid.load(),
                 static_cast<int64_t>(counter.delivered.load() - deliveredBefore[static_cast<size_t>(slot)])});
        }
        window.close(progress);
        ASSERT_TRUE(progressed);
        EXPECT_GT(pulled, kCountedPeriods / 2);

        for (auto& capture : captures)
        {
            capture->SetUnitState(ZRAVUnitState::Paused);
            capture->Deinit();
        }
        mixer->Deinit();
    }
};
} // namespace realtime_test
