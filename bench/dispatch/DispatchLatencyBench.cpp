// Dispatch-to-start latency of a one-worker dispatch queue: the time from
// the Dispatch call to the first instruction of the task, with the worker
// idle (waiting on its condition) before each dispatch.
//
//   build/bench/dispatch/bench_dispatch

#include "ZonDispatchQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
    {
        return 0.0;
    }
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

void BM_DispatchToStartLatency(benchmark::State& state)
{
    ZonDispatchQueue queue("bench", 1);
    std::vector<double> latenciesUs;
    latenciesUs.reserve(1 << 16);
    std::atomic<int64_t> startedNs{0};

    for (auto _ : state)
    {
        // Let the worker go back to waiting, so every dispatch wakes it.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        startedNs.store(0, std::memory_order_relaxed);
        state.ResumeTiming();

        const Clock::time_point dispatched = Clock::now();
        queue.Dispatch([&startedNs]
                       { startedNs.store(Clock::now().time_since_epoch().count(), std::memory_order_release); });
        int64_t started = 0;
        while ((started = startedNs.load(std::memory_order_acquire)) == 0)
        {
            std::this_thread::yield();
        }
        const int64_t latencyNs = started - dispatched.time_since_epoch().count();
        latenciesUs.push_back(static_cast<double>(latencyNs) / 1000.0);
    }

    state.counters["median_us"] = Percentile(latenciesUs, 0.5);
    state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
    state.counters["samples"] = static_cast<double>(latenciesUs.size());
}
BENCHMARK(BM_DispatchToStartLatency)->Iterations(5000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
