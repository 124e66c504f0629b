// Samples per second of the hot conversions, beside memcpy of the same
// source bytes and libsamplerate's converters. Run by hand:
//   build/bench/convert/bench_convert
#include "CSampleFunnel.h"
#include "SoundSampleType.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Returns bytes*count bytes, the same on every call with the same arguments, so every case of one
// sample width converts identical input.
std::vector<uint8_t> SourceBytes(int bytes, int64_t count)
{
    std::vector<uint8_t> data(static_cast<size_t>(bytes * count));
    uint32_t state = 12345;
    for (size_t i = 0; i < data.size(); ++i)
    {
        // A linear congruential step from the fixed seed 12345; the top byte of the 32-bit state
        // becomes the next source byte.
        state = state * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(state >> 24);
    }
    // Random bytes read as floats could form NaN or infinity, so four-byte sources are
    // overwritten.
    if (bytes == 4)
    {
        // Float sources: keep them finite, mostly within full scale.
        auto* f = reinterpret_cast<float*>(data.data());
        for (int64_t i = 0; i < count; ++i)
        {
            // The truncated product modulo 40000 lies in -39999..39999, so samples span about
            // -1.111 to 1.111, roughly nine in ten within ±1.
            f[i] = static_cast<float>(static_cast<int32_t>(i * 2654435761u) % 40000) / 36000.0f;
        }
    }
    return data;
}

// Buffers and the funnel are made before the loop, so each iteration times one Convert of range(0)
// samples from src to dst.
void Funnel(benchmark::State& state, SoundSampleType src, SoundSampleType dst)
{
    const int64_t count = state.range(0);
    const std::vector<uint8_t> in = SourceBytes(BytesPerSample(src), count);
    std::vector<uint8_t> out(static_cast<size_t>(BytesPerSample(dst) * count));
    std::unique_ptr<CSampleFunnel> funnel(CSampleFunnel::Create(src, dst, 2, CCountedPtr<CSampleFunnel::Filter>()));
    for (auto _ : state)
    {
        funnel->Convert(out.data(), in.data(), static_cast<int32_t>(count));
        // Keeps the writes to out from being discarded as unused.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Items are samples, so every case here reports samples per second and can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * count);
}

// memcpy of the source bytes of the same conversion.
void Memcpy(benchmark::State& state, int bytesPerSample)
{
    const int64_t count = state.range(0);
    const std::vector<uint8_t> in = SourceBytes(bytesPerSample, count);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state)
    {
        // Copies the bytes the conversion reads, not those it writes: the cost of moving the
        // source alone.
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void SrcShortToFloat(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const std::vector<uint8_t> in = SourceBytes(2, count);
    std::vector<float> out(static_cast<size_t>(count));
    for (auto _ : state)
    {
        // Reads the same random bytes as shorts, as the Int16 funnel case does.
        src_short_to_float_array(reinterpret_cast<const short*>(in.data()), out.data(), static_cast<int>(count));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void SrcFloatToShort(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const std::vector<uint8_t> in = SourceBytes(4, count);
    std::vector<short> out(static_cast<size_t>(count));
    for (auto _ : state)
    {
        // Takes the bounded float source, the same input as FloatToInt16Quantizer.
        src_float_to_short_array(reinterpret_cast<const float*>(in.data()), out.data(), static_cast<int>(count));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

// Each conversion is followed by its memcpy baseline and, where libsamplerate has one, its
// counterpart; every case runs at 960 and 65536 samples.
BENCHMARK_CAPTURE(Funnel, Int16ToFloat, kSampleInt16, kSampleFloat)->Arg(960)->Arg(65536);
BENCHMARK_CAPTURE(Memcpy, Int16Bytes, 2)->Arg(960)->Arg(65536);
BENCHMARK(SrcShortToFloat)->Arg(960)->Arg(65536);
BENCHMARK_CAPTURE(Funnel, FloatToInt16Quantizer, kSampleFloat, kSampleInt16)->Arg(960)->Arg(65536);
BENCHMARK_CAPTURE(Memcpy, FloatBytes, 4)->Arg(960)->Arg(65536);
BENCHMARK(SrcFloatToShort)->Arg(960)->Arg(65536);
BENCHMARK_CAPTURE(Funnel, Packed24ToFloat, kSamplePacked24, kSampleFloat)->Arg(960)->Arg(65536);
BENCHMARK_CAPTURE(Memcpy, Packed24Bytes, 3)->Arg(960)->Arg(65536);
BENCHMARK_CAPTURE(Funnel, FloatToFloat, kSampleFloat, kSampleFloat)->Arg(960)->Arg(65536);

BENCHMARK_MAIN();
