// The media path's costs: pool allocation and release on 1 and 4 threads,
// the heap allocations of one buffer's life, the delay from a threaded
// queue's AddBuffer to delivery, and what 16 idle queues cost in processor
// time. The pool's fallbacks to the heap after warm-up are reported as a
// counter; it should stay 0.

#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVManager.h"
#include "ZRAVMediaBufferDelegate.h"
#include "ZRAVMemoryPoolRAM.h"
#include "ZRAVThreadedBufferQueue.h"

#include "BenchHeapCount.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{

// Initializes the AV manager on first use, so any benchmark can call this before touching the
// pool, and returns the manager's RAM pool.
ZRAVMemoryPoolRAM& Pool()
{
    ZRAVManager* manager = ZRAVManager::GetZRAVManager();
    if (!manager->IsInitialized())
        manager->Init();
    return *manager->GetMemoryPoolRAM();
}

const ZRAVAudioFormat kStereoFloat(48000, 2, ZRAVAudioSampleType(ZRAVAudioSampleType::Float), 0);
// Every benchmark allocates, fills and queues blocks of this one size.
constexpr int64_t kPacketBytes = 3840;

// Microseconds on the monotonic clock. The latency benchmark stamps each buffer with this value
// and the delegate subtracts it from a second reading, so both sides must use the same clock.
int64_t MonotonicUs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Processor time consumed by every thread of the process, so the worker threads of the queues are
// counted, not just the benchmark thread.
int64_t ProcessCpuUs()
{
    struct timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
} // namespace

// One packet-sized block taken from and given back to the pool.
static void BM_PoolAllocFree(benchmark::State& state)
{
    ZRAVMemoryPoolRAM& pool = Pool();
    // Warm-up: every thread's block has a record before the timed loop.
    pool.Free(pool.Alloc("warm-up", kPacketBytes, true));
    // Read after the warm-up so that fallbacks caused by first use are not counted against the
    // timed loop.
    const int64_t fallbacksBefore = pool.GetFallbackCount();
    for (auto _ : state)
    {
        uint8_t* block = pool.Alloc("bench", kPacketBytes, true);
        benchmark::DoNotOptimize(block);
        pool.Free(block);
    }
    // The fallback count belongs to the shared pool, so only thread 0 reports it; otherwise it
    // would be reported once per thread.
    if (state.thread_index() == 0)
        state.counters["pool_fallbacks"] = static_cast<double>(pool.GetFallbackCount() - fallbacksBefore);
}
// UseRealTime reports wall time, so contention between the four threads shows in the result rather
// than being hidden by per-thread processor time.
BENCHMARK(BM_PoolAllocFree)->Threads(1)->Threads(4)->UseRealTime();

namespace
{
// Receives every delivered buffer. It stores the latency before the release increment of
// delivered, so a reader that sees the new count through an acquire load also sees that latency.
class CountingDelegate : public ZRAVMediaBufferDelegate
{
public:
    ZRAVResult OnMediaBuffer(const std::shared_ptr<ZRAVUnit>&, const std::shared_ptr<ZRAVMediaBuffer>& buffer) override
    {
        lastBytes = buffer->GetDataSize();
        const int64_t sent = buffer->GetTimestamp().GetUSeconds();
        latencyUs.store(MonotonicUs() - sent, std::memory_order_relaxed);
        delivered.fetch_add(1, std::memory_order_release);
        return ZRAVResult::Ok;
    }
    std::string GetDelegateName() override { return "bench"; }

    int64_t lastBytes = 0;
    std::atomic<int64_t> latencyUs{0};
    std::atomic<int64_t> delivered{0};
};

// Fetches an audio buffer, copies the packet into its RAM under a raw lock, sets size, duration
// and a zero timestamp, and hands it to the queue. The zero timestamp makes the delegate's latency
// value meaningless here, and this benchmark never reads it.
void OneBufferLife(ZRAVThreadedBufferQueue& queue, const uint8_t* packet)
{
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("capture packet", kPacketBytes, kStereoFloat, nullptr, 0);
    {
        std::shared_ptr<ZRAVBufferRAM> memory;
        ZRAVRawBufferLock lock(buffer, memory);
        std::memcpy(memory->GetData(), packet, kPacketBytes);
        memory->SetDataSize(kPacketBytes);
    }
    buffer->SetDuration(kStereoFloat.GetDurationFromSize(kPacketBytes));
    buffer->SetTimestamp(ZRAVTimestamp(0));
    queue.AddBuffer(buffer);
}
} // namespace

// Create, fill 3840 bytes, pass through a passthrough queue, release.
static void BM_BufferLifeHeapAllocations(benchmark::State& state)
{
    ZRAVMemoryPoolRAM& pool = Pool();
    auto delegate = std::make_shared<CountingDelegate>();
    ZRAVThreadedBufferQueue queue("bench passthrough", ZRAVThreadedBufferQueue::kPassthrough, 120, 0);
    queue.Init(delegate);
    std::vector<uint8_t> packet(kPacketBytes, 0x40);
    // One hundred lives before measuring create the pool records and any one-time allocations, so
    // the counters below reflect only the steady state.
    for (int i = 0; i < 100; ++i)
        OneBufferLife(queue, packet.data());

    const int64_t fallbacksBefore = pool.GetFallbackCount();
    const int32_t recordsBefore = pool.GetRecordCount();
    // A process-wide allocation count. The difference across the loop, divided by the number of
    // lives, gives allocations per buffer: for example, 2000 allocations over 1000 lives reports
    // 2.
    const int64_t heapBefore = mixora::bench::HeapAllocations();
    int64_t lives = 0;
    for (auto _ : state)
    {
        OneBufferLife(queue, packet.data());
        ++lives;
    }
    const int64_t heap = mixora::bench::HeapAllocations() - heapBefore;
    state.counters["heap_allocs_per_buffer"] = lives ? static_cast<double>(heap) / static_cast<double>(lives) : 0.0;
    state.counters["pool_fallbacks"] = static_cast<double>(pool.GetFallbackCount() - fallbacksBefore);
    state.counters["pool_new_records"] = static_cast<double>(pool.GetRecordCount() - recordsBefore);
    // Called after the counters are read, so teardown allocations stay out of them.
    queue.Deinit();
}
BENCHMARK(BM_BufferLifeHeapAllocations);

// AddBuffer to delivery on a threaded queue whose worker is idle between
// packets, as with a capture stream.
static void BM_ThreadedQueueLatency(benchmark::State& state)
{
    Pool();
    auto delegate = std::make_shared<CountingDelegate>();
    ZRAVThreadedBufferQueue queue("bench latency", ZRAVThreadedBufferQueue::kThreaded, 120, 0);
    queue.SetMaxBuffers(30);
    queue.Init(delegate);
    // A single buffer is reused by every iteration; only its timestamp changes.
    auto buffer = ZRAVAudioBuffer::GetAudioBuffer("latency packet", kPacketBytes, kStereoFloat, nullptr, 0);
    std::vector<int64_t> latencies;
    latencies.reserve(100000);
    for (auto _ : state)
    {
        // The sleep of range(0) microseconds lets the worker go idle, and the delivery count is
        // read before timing resumes. Neither the sleep nor that read is timed.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(state.range(0)));
        const int64_t before = delegate->delivered.load(std::memory_order_acquire);
        state.ResumeTiming();
        // The stamp is set just before AddBuffer. If it is 1000 and the delegate reads 1045, the
        // recorded latency is 45 microseconds.
        buffer->SetTimestamp(ZRAVTimestamp(MonotonicUs()));
        queue.AddBuffer(buffer);
        // Yields until the count moves past the value read before sending. The acquire load pairs
        // with the delegate's release increment.
        while (delegate->delivered.load(std::memory_order_acquire) == before)
            std::this_thread::yield();
        latencies.push_back(delegate->latencyUs.load(std::memory_order_relaxed));
    }
    queue.Deinit();
    if (!latencies.empty())
    {
        // After sorting, the median is at index size/2 and the 99th percentile at size*99/100.
        // With 500 iterations these are indices 250 and 495.
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_us"] = static_cast<double>(latencies[latencies.size() / 2]);
        state.counters["p99_us"] = static_cast<double>(latencies[latencies.size() * 99 / 100]);
    }
}
// Idle gaps of 1 ms and 10 ms before each packet, with a fixed 500 iterations per gap.
BENCHMARK(BM_ThreadedQueueLatency)->Arg(1000)->Arg(10000)->Iterations(500);

// Processor time that started, empty threaded queues take per second of
// wall time: 16 of them against none (the process's own background).
static void BM_IdleQueuesCpu(benchmark::State& state)
{
    Pool();
    auto delegate = std::make_shared<CountingDelegate>();
    for (auto _ : state)
    {
        // Fresh queues are created each iteration. The 100 ms sleep that follows lets their
        // threads start, so start-up work falls outside the measured window.
        std::vector<std::unique_ptr<ZRAVThreadedBufferQueue>> queues;
        for (int64_t i = 0; i < state.range(0); ++i)
        {
            queues.emplace_back(
                new ZRAVThreadedBufferQueue("idle " + std::to_string(i), ZRAVThreadedBufferQueue::kThreaded, 120, 0));
            queues.back()->Init(delegate);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int64_t cpuBefore = ProcessCpuUs();
        const int64_t wallBefore = MonotonicUs();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const int64_t cpu = ProcessCpuUs() - cpuBefore;
        const int64_t wall = MonotonicUs() - wallBefore;
        state.SetIterationTime(static_cast<double>(wall) / 1e6);
        // For example, 4000 microseconds of processor time over 2,000,000 microseconds of wall
        // time gives 2000 microseconds per second, which is 0.2 percent of a core.
        state.counters["cpu_us_per_s"] = static_cast<double>(cpu) * 1e6 / static_cast<double>(wall);
        state.counters["cpu_percent_of_core"] = static_cast<double>(cpu) * 100.0 / static_cast<double>(wall);
        // Each queue is deinitialized before the vector destroys it at the end of the iteration.
        for (auto& queue : queues)
            queue->Deinit();
    }
}
// Zero queues measure the process's own background against sixteen queues. There is one iteration
// each, and the manual time equals the measured wall time.
BENCHMARK(BM_IdleQueuesCpu)->Arg(0)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
