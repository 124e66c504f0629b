// mixora: no-unity-build (replaces the C library allocator for the whole program)
// Once the audio path runs, no thread takes memory from the heap: not the
// capture units' and render units' audio threads, not the PCM mixer's
// producers, and not the simulated machine, whose manual clock ticks on the
// test's thread. Every allocation of this test program is counted per
// thread; a window of a few hundred buffers after a warm-up must leave every
// count unchanged.

#include "../support/WindowsTestSupport.h"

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
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The sanitizers bring an allocator of their own: with them the C library's
// allocator is not replaced and nothing is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIXORA_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIXORA_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef MIXORA_SANITIZED_ALLOCATOR
#define MIXORA_SANITIZED_ALLOCATOR 0
#endif

namespace
{
constexpr bool kSanitized = MIXORA_SANITIZED_ALLOCATOR != 0;

// One slot per thread that ever allocated; a slot is claimed on the
// thread's first allocation and written only by its thread.
struct ThreadSlot
{
    std::atomic<long> tid{0};
    std::atomic<int64_t> count{0};
};
constexpr int kSlots = 1024;
ThreadSlot g_slots[kSlots];
std::atomic<int> g_slotsUsed{0};
thread_local ThreadSlot* t_slot = nullptr;

[[maybe_unused]] void CountAllocation() noexcept
{
    ThreadSlot* slot = t_slot;
    if (slot == nullptr)
    {
        const int index = g_slotsUsed.fetch_add(1, std::memory_order_relaxed);
        if (index >= kSlots)
            return;
        slot = &g_slots[index];
        slot->tid.store(static_cast<long>(syscall(SYS_gettid)), std::memory_order_relaxed);
        t_slot = slot;
    }
    slot->count.fetch_add(1, std::memory_order_relaxed);
}

// The counts of every slot, read without allocating (the array is made
// before the window opens).
void Snapshot(std::vector<int64_t>& counts)
{
    for (int i = 0; i < kSlots; ++i)
        counts[static_cast<size_t>(i)] = g_slots[i].count.load(std::memory_order_relaxed);
}

std::string ThreadName(long tid)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "(ended)" : name;
}

// The threads whose count moved between the two snapshots, as text.
std::string Allocators(const std::vector<int64_t>& before, const std::vector<int64_t>& after)
{
    std::ostringstream text;
    for (int i = 0; i < kSlots; ++i)
    {
        const int64_t moved = after[static_cast<size_t>(i)] - before[static_cast<size_t>(i)];
        if (moved == 0)
            continue;
        const long tid = g_slots[i].tid.load();
        text << "thread " << tid << " <" << ThreadName(tid) << ">" << (tid == getpid() ? " (test thread)" : "") << ": "
             << moved << " allocations\n";
    }
    return text.str();
}

namespace sim = mixora::sim;

// The RAM pool grows to the most blocks that were ever in use at once. Eight
// producers that deliver at the same instant, with the queues full, hold a
// few more blocks than a warm-up is sure to see; a pipeline reaches that peak
// once and never again, so the test takes those blocks before its window
// instead of waiting for the moment.
void ReservePoolBlocks(int64_t bytes, int count)
{
    std::shared_ptr<ZRAVMemoryPoolRAM> pool = ZRAVManager::GetZRAVManager()->GetMemoryPoolRAM();
    ASSERT_TRUE(pool);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < count; ++i)
        blocks.push_back(pool->Alloc("AudioThreadAllocationTest", bytes, false));
    for (uint8_t* block : blocks)
        pool->Free(block);
}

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

// Counts what a capture unit delivers, on its audio thread.
class DeliveryCounter : public ZRAVMediaBufferDelegate
{
public:
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>&) override
    {
        delivered.fetch_add(1, std::memory_order_release);
        return ZRAVResult(ZRAVResult::Ok);
    }
    std::string GetDelegateName() override { return "DeliveryCounter"; }

    std::atomic<uint64_t> delivered{0};
};

class AudioThreadAllocationTest : public windows_test::WindowsFixture
{
protected:
    static constexpr int kWarmUpPeriods = 150;
    static constexpr int kCountedPeriods = 300;

    void SetUp() override
    {
        if (kSanitized)
            GTEST_SKIP() << "sanitizer runtimes allocate on their own";
        WindowsFixture::SetUp();
    }

    std::string AddCapture(const std::string& name, uint32_t rate)
    {
        sim::EndpointConfig c = Endpoint(eCapture, name, "Bench");
        c.clock = sim::ClockMode::Manual;
        c.rate = rate;
        c.source.kind = sim::SourceKind::Sine;
        return sim::AddEndpoint(c);
    }

    std::string AddSpeakers()
    {
        sim::EndpointConfig c = Endpoint(eRender, "Speakers", "HD Audio");
        c.clock = sim::ClockMode::Manual;
        return sim::AddEndpoint(c);
    }

    static std::shared_ptr<ZRAVSourceAudioCaptureWASAPI> MakeCapture(const std::string& path)
    {
        auto unit = std::make_shared<ZRAVSourceAudioCaptureWASAPI>(ZRAVSourceAudioCaptureWASAPI::kUnitTypeCapture);
        unit->InitSource(ZRAVPinMode::Passthrough);
        unit->SetStringProperty(kZRAVKeyDevicePath, path);
        unit->SetIntProperty(kZRAVKeyAudioBufferSizeMs, 20);
        return unit;
    }

    // One capture unit into one render bridge, as the product's inputs and
    // outputs connect them; the window counts capture packets and render
    // cycles.
    void RunBridge(uint32_t captureRate)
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
            sim::AdvanceTime(10000000);
            return WaitUntil([&] { return render->GetCycleCount() != cycles; }) &&
                   WaitUntil([&] { return counter->delivered.load(std::memory_order_acquire) != delivered; });
        };
        ASSERT_TRUE(
            WarmUp(kWarmUpPeriods, [&] { return std::min(render->GetCycleCount(), counter->delivered.load()); }));
        // The capture packets, and the render side's buffers at its own rate.
        ReservePoolBlocks(static_cast<int64_t>(captureRate / 100) * 8, 4);
        ReservePoolBlocks(480 * 8, 4);

        std::vector<int64_t> before(kSlots), after(kSlots);
        const uint64_t cyclesBefore = render->GetCycleCount();
        const uint64_t deliveredBefore = counter->delivered.load();
        bool progressed = true;
        Snapshot(before);
        for (int i = 0; i < kCountedPeriods && progressed; ++i)
            progressed = tick();
        Snapshot(after);
        ASSERT_TRUE(progressed);
        EXPECT_GE(render->GetCycleCount() - cyclesBefore, static_cast<uint64_t>(kCountedPeriods));
        EXPECT_GE(counter->delivered.load() - deliveredBefore, static_cast<uint64_t>(kCountedPeriods));
        const std::string allocators = Allocators(before, after);
        EXPECT_TRUE(allocators.empty()) << allocators;

        capture->SetUnitState(ZRAVUnitState::Paused);
        capture->Deinit();
        render->Deinit();
    }
};

TEST_F(AudioThreadAllocationTest, CaptureIntoRenderAtOneRateAllocatesNothingPerBuffer)
{
    RunBridge(48000);
}

TEST_F(AudioThreadAllocationTest, CaptureIntoRenderWithResamplingAllocatesNothingPerBuffer)
{
    RunBridge(44100);
}

// Eight capture units deliver into the eight slots of a PCM mixer whose bus
// 0 routes them all; the test's thread pulls the bus once per period.
TEST_F(AudioThreadAllocationTest, EightInputMixAllocatesNothingPerBuffer)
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
    auto tick = [&]
    {
        for (int slot = 0; slot < kInputs; ++slot)
            seen[static_cast<size_t>(slot)] = counters[static_cast<size_t>(slot)]->delivered.load();
        sim::AdvanceTime(10000000);
        for (int slot = 0; slot < kInputs; ++slot)
            if (!WaitUntil(
                    [&] {
                        return counters[static_cast<size_t>(slot)]->delivered.load() != seen[static_cast<size_t>(slot)];
                    }))
                return false;
        std::shared_ptr<ZRAVAudioBuffer> out;
        if (mixer->PullAudioFrameForDuration(ZRAVTimestamp(-1), &out, ZRAVDuration(10000), 0).Succeeded() && out)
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

    std::vector<int64_t> before(kSlots), after(kSlots);
    bool progressed = true;
    pulled = 0;
    Snapshot(before);
    for (int i = 0; i < kCountedPeriods && progressed; ++i)
        progressed = tick();
    Snapshot(after);
    ASSERT_TRUE(progressed);
    EXPECT_GT(pulled, kCountedPeriods / 2);
    const std::string allocators = Allocators(before, after);
    EXPECT_TRUE(allocators.empty()) << allocators;

    for (auto& capture : captures)
    {
        capture->SetUnitState(ZRAVUnitState::Paused);
        capture->Deinit();
    }
    mixer->Deinit();
}
} // namespace

// Every allocation of the process goes through these: the C library's
// allocator is replaced for this program (operator new, the pool's aligned
// blocks and the C library's own callers all end up here) and each call is
// counted for its thread before the C library serves it.
#if !MIXORA_SANITIZED_ALLOCATOR
extern "C"
{
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* block, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void __libc_free(void* block);

    void* malloc(size_t size)
    {
        CountAllocation();
        return __libc_malloc(size);
    }
    void* calloc(size_t count, size_t size)
    {
        CountAllocation();
        return __libc_calloc(count, size);
    }
    void* realloc(void* block, size_t size)
    {
        CountAllocation();
        return __libc_realloc(block, size);
    }
    void* memalign(size_t alignment, size_t size)
    {
        CountAllocation();
        return __libc_memalign(alignment, size);
    }
    void* aligned_alloc(size_t alignment, size_t size)
    {
        CountAllocation();
        return __libc_memalign(alignment, size);
    }
    int posix_memalign(void** block, size_t alignment, size_t size)
    {
        CountAllocation();
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *block = p;
        return 0;
    }
    void free(void* block)
    {
        __libc_free(block);
    }
}
#endif
