// Throughput of the sound-loop kernels at each level this processor runs
// (2 AVX2, 3 SSE2, 0 plain loops), beside the reference measured in the
// same run:
// - channel-layout rows: bytes of the interleaved block per second, against
//   memcpy of the same number of bytes, at an L1, an L2 and a DRAM size;
// - FIR rows: output frames per second, against the plain loop of one
//   running sum per channel in tap order (the converters' own loop).
// Run by hand: build/bench/kernels/bench_kernels
#include "DesignCoefficients.h"
#include "GainRampFormat.h"
#include "SoundKernelTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// Interleaved block sizes: source and destination together fit L1 (16 KiB),
// L2 (256 KiB), or neither cache (2 x 32 MiB).
const int64_t kBlockSizes[] = {8 << 10, 128 << 10, 32 << 20};

// A byte buffer aligned to 64 bytes, with 64 more bytes allocated past the size it reports and
// filled like the rest. It owns its allocation and can be neither copied nor moved, because the
// deleted copy constructor also removes the move constructor; the benchmarks therefore hold
// several of them by pointer.
class AlignedBytes
{
public:
    explicit AlignedBytes(std::size_t bytes)
        : m_data(static_cast<uint8_t*>(::operator new(bytes + 64, std::align_val_t(64)))), m_bytes(bytes)
    {
        // Same seed for every buffer, so every run reads the same bytes, and no buffer holds
        // constant data.
        uint32_t state = 12345;
        for (std::size_t k = 0; k < bytes + 64; ++k)
        {
            state = state * 1664525u + 1013904223u;
            // Takes the top byte of each linear congruential step, because the high bits of such a
            // generator vary more than its low ones.
            m_data[k] = static_cast<uint8_t>(state >> 24);
        }
    }
    // The delete has to pass the same alignment that the new was given.
    ~AlignedBytes() { ::operator delete(m_data, std::align_val_t(64)); }
    AlignedBytes(const AlignedBytes&) = delete;
    AlignedBytes& operator=(const AlignedBytes&) = delete;
    uint8_t* data() { return m_data; }
    std::size_t size() const { return m_bytes; }

private:
    uint8_t* m_data;
    std::size_t m_bytes;
};

// Sets the global SoundKernelLevel to the level under test for the benchmark's lifetime. It puts
// back the previous value when the benchmark returns, so a benchmark never leaves its level behind
// for the next one.
class LevelScope
{
public:
    explicit LevelScope(int32_t level) : m_saved(SoundKernelLevel) { SoundKernelLevel = level; }
    ~LevelScope() { SoundKernelLevel = m_saved; }

private:
    int32_t m_saved;
};

// The reference row: a plain copy of the same byte count. DoNotOptimize and ClobberMemory keep the
// compiler from dropping the copy, whose result is never read.
void Memcpy(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    AlignedBytes in(bytes), out(bytes);
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void Deinterleave(benchmark::State& state, int32_t level, int32_t channels, int32_t sampleBytes)
{
    LevelScope scope(level);
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    // With 8 KiB, 2 channels and 2-byte samples this gives 2048 frames; with 32 MiB, 8 channels
    // and 4-byte samples it gives 1048576. Each channel block is frames times sampleBytes, so
    // together the blocks match the interleaved size.
    const int32_t frames = static_cast<int32_t>(bytes / (channels * sampleBytes));
    AlignedBytes in(bytes);
    std::vector<AlignedBytes*> blocks;
    for (int32_t c = 0; c < channels; ++c)
    {
        blocks.push_back(new AlignedBytes(static_cast<std::size_t>(frames) * sampleBytes));
    }
    std::vector<void*> pointers(channels);
    for (auto _ : state)
    {
        // The pointer array and the cursor are set again before each call, because the job hands
        // the kernel their addresses rather than copies of them.
        for (int32_t c = 0; c < channels; ++c)
        {
            pointers[c] = blocks[c]->data();
        }
        const void* cursor = in.data();
        DeinterleaveJob job = {pointers.data(), &cursor, frames, channels, sampleBytes, 0};
        CallSoundKernel<SoundKernelRow::DeinterleaveSamples>(&job);
        benchmark::ClobberMemory();
    }
    // Counts the bytes of the interleaved block, so the figure compares directly with the Memcpy
    // row of the same size.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    for (AlignedBytes* block : blocks)
    {
        delete block;
    }
}

void Interleave(benchmark::State& state, int32_t level, int32_t channels, int32_t sampleBytes)
{
    LevelScope scope(level);
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    // Frames are derived exactly as in Deinterleave; only the direction is reversed, from the
    // channel blocks into one interleaved destination.
    const int32_t frames = static_cast<int32_t>(bytes / (channels * sampleBytes));
    AlignedBytes out(bytes);
    std::vector<AlignedBytes*> blocks;
    for (int32_t c = 0; c < channels; ++c)
    {
        blocks.push_back(new AlignedBytes(static_cast<std::size_t>(frames) * sampleBytes));
    }
    std::vector<const void*> pointers(channels);
    for (auto _ : state)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            pointers[c] = blocks[c]->data();
        }
        void* cursor = out.data();
        InterleaveJob job = {&cursor, pointers.data(), frames, channels, sampleBytes, 0};
        CallSoundKernel<SoundKernelRow::InterleaveSamples>(&job);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    for (AlignedBytes* block : blocks)
    {
        delete block;
    }
}

// Bytes: the stereo source.
void StereoToMono(benchmark::State& state, int32_t level, GainRampFormat format)
{
    LevelScope scope(level);
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    // Any format other than Float32 is taken as 2-byte samples. The mono destination holds half
    // the bytes of the stereo source.
    const int32_t sampleBytes = format == GainRampFormat::Float32 ? 4 : 2;
    const int32_t frames = static_cast<int32_t>(bytes / (2 * sampleBytes));
    AlignedBytes in(bytes), out(bytes / 2);
    // The float source is overwritten with ordinary values from 0 to 0.999. The random fill, read
    // as floats, can hold NaNs and denormals. The int16 source keeps its random bytes.
    if (format == GainRampFormat::Float32)
    {
        float* f = reinterpret_cast<float*>(in.data());
        for (int32_t k = 0; k < 2 * frames; ++k)
        {
            f[k] = static_cast<float>(k % 1000) / 1000.0f;
        }
    }
    for (auto _ : state)
    {
        StereoToMonoJob job = {out.data(), in.data(), frames, 2, static_cast<int32_t>(format), sampleBytes, 0};
        CallSoundKernel<SoundKernelRow::AverageStereoToMono>(&job);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// Bytes: the stereo destination.
void MonoToStereo(benchmark::State& state, int32_t level, int32_t sampleBytes)
{
    LevelScope scope(level);
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    // The mono source is half of the counted size. For example, 8 KiB of int16 stereo is 2048
    // frames read from a 4 KiB mono buffer.
    const int32_t frames = static_cast<int32_t>(bytes / (2 * sampleBytes));
    AlignedBytes in(bytes / 2), out(bytes);
    for (auto _ : state)
    {
        MonoToStereoJob job = {out.data(), in.data(), frames, 2, 0, sampleBytes, 0};
        CallSoundKernel<SoundKernelRow::DuplicateMonoToStereo>(&job);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// Output frames produced by each FIR call in the kernel rows and in the plain loop.
constexpr int32_t kFirFrames = 480;

template <class T>
TResamplingFilterCoefficients<T>* DesignedSet(int32_t N)
{
    // Returned on the heap; the caller owns it, and FirRow takes it into a unique_ptr.
    auto* set = new TResamplingFilterCoefficients<T>();
    DesignCoefficients(*set, CResamplingFilterSpec(BlackmanWindow, 160, 147, N));
    return set;
}

template <class S>
std::vector<S> FirInput(int32_t channels, int32_t N)
{
    // Room for N + 2 frames past the 480 output frames, because each output's taps read up to N
    // frames beyond its input position. With N 48 in stereo this is 530 frames, or 1060 samples.
    const std::size_t count = static_cast<std::size_t>(kFirFrames + N + 2) * channels;
    std::vector<S> input(count);
    for (std::size_t k = 0; k < count; ++k)
    {
        // A multiplicative hash of the index, reduced to the range -10000 to 9999. The float input
        // is then scaled to -1 up to just under 1.
        input[k] = static_cast<S>(static_cast<int32_t>((k * 2654435761u) % 20000) - 10000);
        if constexpr (std::is_same<S, float>::value)
        {
            input[k] /= 10000.0f;
        }
    }
    return input;
}

// The converters' own loop: one running sum per channel in tap order.
template <class S, class T>
void PlainFirLoop(const S* input, const TResamplingFilterCoefficients<T>& set, int32_t frames, int32_t channels,
                  int32_t phase, float* output)
{
    // For each output frame, every channel takes one running sum over the N taps of the phase's
    // coefficient row. The input is interleaved, so tap t of channel ch sits at t times channels
    // plus ch.
    const int32_t N = set.N;
    for (int32_t j = 0; j < frames; ++j)
    {
        const T* row = set.GetRow(phase);
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            T sum = 0;
            for (int32_t t = 0; t < N; ++t)
            {
                sum += static_cast<T>(input[t * channels + ch]) * row[t];
            }
            if constexpr (std::is_same<S, int16_t>::value)
            {
                // The scale is 1/32768, which brings int16 sums to the float range of about ±1.
                sum *= static_cast<T>(0.000030517578125);
            }
            output[j * channels + ch] = static_cast<float>(sum);
        }
        // The phase moves by M for each output, and every wrap past L moves the input one frame.
        // With L 4 and M 5, for example, phase 0 goes to 5, wraps once to 1, and the input moves
        // one frame.
        phase += set.M;
        while (phase >= set.L)
        {
            phase -= set.L;
            input += channels;
        }
    }
}

template <SoundKernelRow Row, class S, class T>
void FirRow(benchmark::State& state, int32_t level, int32_t channels)
{
    LevelScope scope(level);
    const int32_t N = static_cast<int32_t>(state.range(0));
    std::unique_ptr<TResamplingFilterCoefficients<T>> set(DesignedSet<T>(N));
    const std::vector<S> input = FirInput<S>(channels, N);
    std::vector<float> output(static_cast<std::size_t>(kFirFrames) * channels);
    for (auto _ : state)
    {
        // A negative level selects the plain per-tap loop. Any other level calls the kernel row,
        // which runs at the level LevelScope has set.
        if (level < 0)
        {
            PlainFirLoop(input.data(), *set, kFirFrames, channels, 0, output.data());
        }
        else
        {
            FirJob job = {output.data(), input.data(), set.get(), kFirFrames, channels, 0, 0};
            CallSoundKernel<Row>(&job);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // Counts output frames (480 per iteration) whatever the channel count, so the plain loop and
    // the kernels are compared frame for frame.
    state.SetItemsProcessed(state.iterations() * kFirFrames);
}

std::string LevelName(int32_t level)
{
    // Level 0 is the kernels' plain level, named Plain. Any other value, in practice the -1 of the
    // benchmark's own loop, is named Loop.
    return level == 2 ? "Avx2" : level == 3 ? "Sse2" : level == 0 ? "Plain" : "Loop";
}

// Registers one benchmark per level, named like FirFloatStereo/Avx2, each at 48 and at 120 taps.
template <SoundKernelRow Row, class S, class T>
void RegisterFir(const char* name, int32_t channels, const std::vector<int32_t>& levels)
{
    for (int32_t level : levels)
    {
        benchmark::RegisterBenchmark((std::string(name) + "/" + LevelName(level)).c_str(), FirRow<Row, S, T>, level,
                                     channels)
            ->Arg(48)
            ->Arg(120);
    }
}

// Bytes: the samples measured, in rows of one block per call, stride one row.
void LevelStats(benchmark::State& state, int32_t level, SoundKernelRow row, int32_t sampleBytes)
{
    LevelScope scope(level);
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    // A row is eight samples wide, so the stride skips eight samples per row while two channels
    // are measured. For 8 KiB of float this gives 256 rows in one block. For 32 MiB it gives
    // 1048576 rows in 512 blocks of 2048.
    const int32_t rowBytes = 8 * sampleBytes;
    const int32_t rows = static_cast<int32_t>(bytes / rowBytes);
    AlignedBytes in(bytes);
    if (sampleBytes == 4)
    {
        // Float samples are rewritten to values from -1 to 1 instead of random bit patterns; int16
        // rows keep the random bytes.
        float* f = reinterpret_cast<float*>(in.data());
        for (int32_t k = 0; k < rows * 8; ++k)
        {
            f[k] = static_cast<float>(k % 2001 - 1000) / 1000.0f;
        }
    }
    // The kernel is selected once, before the timed loop, so selection is not part of each
    // iteration.
    const SoundKernelEntry entry = SelectSoundKernel(row, level);
    // Blocks of at most 2048 rows keep one channel's clip count in 16 bits.
    const int32_t perBlock = rows < 2048 ? rows : 2048;
    for (auto _ : state)
    {
        // The job is zeroed on every iteration, so the sums never carry over from one call to the
        // next.
        LevelStatsJob job = {};
        job.rows = in.data();
        job.channels = 2;
        // For every size here the row count is a power of two, so blocks times perBlock covers all
        // the rows.
        job.blocks = rows / perBlock;
        job.rowsPerBlock = perBlock;
        job.rowStride = rowBytes;
        entry(&job);
        // Keeps the first channel's sum of squares alive, so the call is not dropped as unused.
        benchmark::DoNotOptimize(job.sumSquares[0]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

constexpr int32_t kRampFrames = 4800;

// Samples: stereo float, in place, one call per block.
void GainRampRow(benchmark::State& state, int32_t level, SoundKernelRow row)
{
    LevelScope scope(level);
    // Stereo float, 4 bytes a sample, is 4800 times 2 times 4 bytes, or 38400 bytes.
    AlignedBytes buffer(static_cast<std::size_t>(kRampFrames) * 2 * 4);
    float* samples = reinterpret_cast<float*>(buffer.data());
    for (int32_t k = 0; k < 2 * kRampFrames; ++k)
    {
        samples[k] = static_cast<float>(k % 200 - 100) / 100.0f;
    }
    for (auto _ : state)
    {
        GainRampJob job = {};
        // With every gain and ratio at 1, the plain loop leaves the samples exactly as they were.
        // Each in-place iteration of that loop therefore starts from the same data.
        for (int c = 0; c < 8; ++c)
        {
            job.gain[c] = 1.0;
            job.ratio[c] = 1.0;
        }
        job.threshold = 0.9;
        job.knee = 10.0;
        job.kneeBias = 1.0;
        job.source = samples;
        job.frames = kRampFrames;
        job.channels = 2;
        job.format = static_cast<int32_t>(GainRampFormat::Float32);
        // The plain loop ignores the row and the threshold, knee and knee bias, so it is
        // registered under GainRamp only.
        if (level < 0)
        {
            // The plain loop: one gain per channel, advanced per frame.
            double gain[2] = {1.0, 1.0};
            for (int32_t f = 0; f < kRampFrames; ++f)
            {
                for (int c = 0; c < 2; ++c)
                {
                    samples[2 * f + c] = static_cast<float>(samples[2 * f + c] * gain[c]);
                    gain[c] *= job.ratio[c];
                }
            }
        }
        else
        {
            SelectSoundKernel(row, level)(&job);
        }
        benchmark::ClobberMemory();
    }
    // Counts samples rather than frames: 2 times 4800 per iteration.
    state.SetItemsProcessed(state.iterations() * 2 * kRampFrames);
}

// Samples: taps x channels per call.
template <class S, class T>
void DotRow(benchmark::State& state, int32_t level, SoundKernelRow row, int32_t channels)
{
    LevelScope scope(level);
    const int32_t taps = static_cast<int32_t>(state.range(0));
    // Samples are interleaved by channel, taps times channels in all. The coefficients are 1, 1/2,
    // 1/3 and so on, one per tap.
    std::vector<S> samples(static_cast<std::size_t>(taps) * channels);
    std::vector<T> coefficients(static_cast<std::size_t>(taps));
    for (std::size_t k = 0; k < samples.size(); ++k)
    {
        samples[k] = static_cast<S>(static_cast<int32_t>((k * 2654435761u) % 2000) - 1000);
    }
    for (std::size_t k = 0; k < coefficients.size(); ++k)
    {
        coefficients[k] = static_cast<T>(1.0 / static_cast<double>(k + 1));
    }
    // Two doubles, one for each channel of the stereo rows, aligned for 16-byte stores.
    alignas(16) double sums[2] = {};
    for (auto _ : state)
    {
        // The plain loop adds each channel's products in tap order, in T, and only then converts
        // the sum to double.
        if (level < 0)
        {
            for (int32_t ch = 0; ch < channels; ++ch)
            {
                T sum = 0;
                for (int32_t t = 0; t < taps; ++t)
                {
                    sum += static_cast<T>(samples[static_cast<std::size_t>(t * channels + ch)]) * coefficients[t];
                }
                sums[ch] = static_cast<double>(sum);
            }
        }
        else
        {
            DotProductJob job = {sums, samples.data(), coefficients.data(), taps, 0};
            SelectSoundKernel(row, level)(&job);
        }
        benchmark::DoNotOptimize(sums);
        benchmark::ClobberMemory();
    }
    // For example, 480 taps in stereo count 960 samples per call.
    state.SetItemsProcessed(state.iterations() * taps * channels);
}

template <class S, class T>
void RegisterDot(const char* name, SoundKernelRow row, int32_t channels, const std::vector<int32_t>& levels)
{
    for (int32_t level : levels)
    {
        benchmark::RegisterBenchmark((std::string(name) + "/" + LevelName(level)).c_str(), DotRow<S, T>, level, row,
                                     channels)
            ->Arg(48)
            ->Arg(480);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Levels run in the order 2, 3, 0. Level 2 is added only when the processor reports it.
    std::vector<int32_t> levels = {3, 0};
    if (SoundKernelProcessorLevel() == 2)
    {
        levels.insert(levels.begin(), 2);
    }
    for (int64_t size : kBlockSizes)
    {
        // One copy reference for each block size, to read beside the layout rows of the same size.
        benchmark::RegisterBenchmark("Memcpy", Memcpy)->Arg(size);
    }
    struct Layout
    {
        int32_t channels, sampleBytes;
    };
    // Three layouts: 2 channels of 16-bit samples, 2 of 32-bit and 8 of 32-bit. The names come out
    // like Deinterleave/8ch32bit/Sse2.
    for (Layout layout : {Layout{2, 2}, Layout{2, 4}, Layout{8, 4}})
    {
        for (int32_t level : levels)
        {
            const std::string suffix = "/" + std::to_string(layout.channels) + "ch" +
                                       std::to_string(8 * layout.sampleBytes) + "bit/" + LevelName(level);
            for (int64_t size : kBlockSizes)
            {
                benchmark::RegisterBenchmark(("Deinterleave" + suffix).c_str(), Deinterleave, level, layout.channels,
                                             layout.sampleBytes)
                    ->Arg(size);
                benchmark::RegisterBenchmark(("Interleave" + suffix).c_str(), Interleave, level, layout.channels,
                                             layout.sampleBytes)
                    ->Arg(size);
            }
        }
    }
    for (int32_t level : levels)
    {
        for (int64_t size : kBlockSizes)
        {
            benchmark::RegisterBenchmark(("StereoToMono/int16/" + LevelName(level)).c_str(), StereoToMono, level,
                                         GainRampFormat::Int16)
                ->Arg(size);
            benchmark::RegisterBenchmark(("StereoToMono/float/" + LevelName(level)).c_str(), StereoToMono, level,
                                         GainRampFormat::Float32)
                ->Arg(size);
            benchmark::RegisterBenchmark(("MonoToStereo/int16/" + LevelName(level)).c_str(), MonoToStereo, level, 2)
                ->Arg(size);
            benchmark::RegisterBenchmark(("MonoToStereo/float/" + LevelName(level)).c_str(), MonoToStereo, level, 4)
                ->Arg(size);
        }
    }
    std::vector<int32_t> firLevels = levels;
    // Only the FIR, gain-ramp and dot-product rows have a benchmark-side loop to set beside the
    // kernels.
    firLevels.push_back(-1); // the plain per-tap loop
    RegisterFir<SoundKernelRow::FirFloatMono, float, float>("FirFloatMono", 1, firLevels);
    RegisterFir<SoundKernelRow::FirFloatStereo, float, float>("FirFloatStereo", 2, firLevels);
    RegisterFir<SoundKernelRow::FirInt16Mono, int16_t, float>("FirInt16Mono", 1, firLevels);
    RegisterFir<SoundKernelRow::FirInt16Stereo, int16_t, float>("FirInt16Stereo", 2, firLevels);
    RegisterFir<SoundKernelRow::FirFloatMonoDouble, float, double>("FirFloatMonoDouble", 1, firLevels);
    RegisterFir<SoundKernelRow::FirFloatStereoDouble, float, double>("FirFloatStereoDouble", 2, firLevels);
    RegisterFir<SoundKernelRow::FirInt16MonoDouble, int16_t, double>("FirInt16MonoDouble", 1, firLevels);
    RegisterFir<SoundKernelRow::FirInt16StereoDouble, int16_t, double>("FirInt16StereoDouble", 2, firLevels);

    struct StatsRow
    {
        const char* name;
        SoundKernelRow row;
        int32_t sampleBytes;
    };
    for (StatsRow r : {StatsRow{"LevelStatsFloat", SoundKernelRow::MeasureLevelsFloat, 4},
                       StatsRow{"LevelStatsInt16", SoundKernelRow::MeasureLevelsInt16, 2},
                       StatsRow{"LevelStatsInt16Swapped", SoundKernelRow::MeasureLevelsInt16Swapped, 2}})
    {
        for (int32_t level : levels)
        {
            for (int64_t size : kBlockSizes)
            {
                benchmark::RegisterBenchmark((std::string(r.name) + "/" + LevelName(level)).c_str(), LevelStats, level,
                                             r.row, r.sampleBytes)
                    ->Arg(size);
            }
        }
    }
    for (int32_t level : firLevels)
    {
        benchmark::RegisterBenchmark(("GainRamp/" + LevelName(level)).c_str(), GainRampRow, level,
                                     SoundKernelRow::GainRamp);
        // GainRampLimit is registered only at kernel levels. At -1 GainRampRow ignores the row, so
        // that entry would repeat the GainRamp loop.
        if (level >= 0)
        {
            benchmark::RegisterBenchmark(("GainRampLimit/" + LevelName(level)).c_str(), GainRampRow, level,
                                         SoundKernelRow::GainRampLimit);
        }
    }
    RegisterDot<float, float>("DotFloatMono", SoundKernelRow::DotFloatMono, 1, firLevels);
    RegisterDot<float, float>("DotFloatStereo", SoundKernelRow::DotFloatStereo, 2, firLevels);
    RegisterDot<int16_t, float>("DotInt16Mono", SoundKernelRow::DotInt16Mono, 1, firLevels);
    RegisterDot<int16_t, float>("DotInt16Stereo", SoundKernelRow::DotInt16Stereo, 2, firLevels);
    RegisterDot<float, double>("DotFloatMonoDouble", SoundKernelRow::DotFloatMonoDouble, 1, firLevels);
    RegisterDot<int16_t, double>("DotInt16StereoDouble", SoundKernelRow::DotInt16StereoDouble, 2, firLevels);

    // Every benchmark is registered before Initialize parses the arguments. Any argument it does
    // not recognize ends the run with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
