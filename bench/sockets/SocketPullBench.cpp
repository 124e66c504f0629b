// The cost of the socket core on the render path: one pull of 480 stereo
// float frames (3840 bytes, 10 ms at 48 kHz) from a source socket through a
// forwarding sound socket into a caching buffer (fill, then advance past
// the frames), against a memcpy of the same 3840 bytes. The source copies
// its frames with memcpy, as the audio socket does, and attaches one time
// stamp per read in the tagged variant. The counter heap_allocs_per_pull
// counts operator new calls per pull (frame blocks are allocated once, at
// construction, and are not part of a pull).

#include "CBitstreamTag.h"
#include "CDataCachingBuffer.h"
#include "CSoundForwardSockets.h"
#include "CSoundSocket.h"

#include "BenchHeapCount.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{

constexpr int64_t kFrames = 480;
constexpr int32_t kBytesPerFrame = 8;
constexpr size_t kBytes = static_cast<size_t>(kFrames) * kBytesPerFrame;

// An endless stream that copies one prepared block per read.
class CMemorySource : public CSoundPullSocket
{
public:
    explicit CMemorySource(bool tagged) : CSoundPullSocket(CSoundTraits(6, 2, 48000)), m_tagged(tagged)
    {
        m_frames.resize(kBytes);
        for (size_t i = 0; i < kBytes; ++i)
        {
            m_frames[i] = static_cast<uint8_t>(i * 7);
        }
    }

    int64_t DoRead(CDataRequest& request) override
    {
        const int64_t n = request.frames;
        if (request.position != kPositionNone)
        {
            m_position = request.position;
        }
        for (int64_t done = 0; done < n;)
        {
            const int64_t chunk = std::min<int64_t>(n - done, kFrames);
            std::memcpy(request.data.data + done * kBytesPerFrame, m_frames.data(),
                        static_cast<size_t>(chunk) * kBytesPerFrame);
            done += chunk;
        }
        if (m_tagged)
        {
            CSidebandEntry entry;
            entry.tag = new CBitstreamTagPTS(m_position * 1000 / 48, m_position * 1000 / 48);
            entry.position = m_position;
            request.destination->Add(entry);
        }
        m_position += n;
        request.SetResult(0, n);
        return request.Complete();
    }

private:
    bool m_tagged;
    int64_t m_position = 0;
    std::vector<uint8_t> m_frames;
};

void PullThroughForwardAndCache(benchmark::State& state, bool tagged)
{
    CCountedPtr<CMemorySource> source(new CMemorySource(tagged));
    CCountedPtr<CSoundForwardPullSocket> forward(new CSoundForwardPullSocket(CSoundTraits(6, 2, 48000), source.Get()));
    // As the exact resampler holds its input: a window of a few pulls with
    // a filter's worth of silence around it, read exactly.
    CDataCachingBuffer cache(forward.Get(), 4 * kFrames, 1, 0, 48, 48);
    std::vector<uint8_t> out(kBytes);
    int64_t pulls = 0;
    const int64_t before = mixora::bench::HeapAllocations();
    for (auto _ : state)
    {
        int64_t frames = kFrames;
        cache.Fill(frames, false, true);
        benchmark::DoNotOptimize(cache.GetFrameAddress(0));
        cache.Advance(frames);
        // The time stamps of the frames used are handed on and dropped.
        int64_t start = cache.GetHeadPosition();
        cache.GetSideband().Trim(start, INT64_MAX);
        ++pulls;
        benchmark::ClobberMemory();
    }
    const int64_t heap = mixora::bench::HeapAllocations() - before;
    state.counters["heap_allocs_per_pull"] = pulls ? static_cast<double>(heap) / static_cast<double>(pulls) : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}

void BM_ForwardCachingPullTagged(benchmark::State& state)
{
    PullThroughForwardAndCache(state, true);
}

void BM_ForwardCachingPull(benchmark::State& state)
{
    PullThroughForwardAndCache(state, false);
}

void BM_Memcpy3840(benchmark::State& state)
{
    std::vector<uint8_t> from(kBytes, 1);
    std::vector<uint8_t> to(kBytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
} // namespace

BENCHMARK(BM_Memcpy3840);
BENCHMARK(BM_ForwardCachingPull);
BENCHMARK(BM_ForwardCachingPullTagged);

BENCHMARK_MAIN();
