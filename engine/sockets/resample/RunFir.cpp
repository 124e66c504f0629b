/*
 * Produces float output frames from int16 or float input with a polyphase FIR table, using either
 * the vector kernels of the kernel table or a scalar loop. RunFirFloat and RunFirDouble reject
 * unusable input, decide whether a vector row applies, and hand the whole run to RunFirKernel,
 * which feeds the kernel in pieces and carries phase and input position between them.
 * RunFirRemainder then finishes whatever the kernel left, recomputing the phase and input offset
 * at that frame and running RunFirLoop from there. Both paths step the phase and input by the same
 * rule, so they can hand over at any frame.
 */
#include "RunFir.h"

#include "ResampleGeometry.h"
#include "ResampleSampleTypes.h"
#include "SoundKernelTable.h"
#include "ZonCpu.h"

#include <algorithm>

namespace
{

// Applied once to each finished int16 sum in RunFirLoop rather than to every tap, so the int16
// path costs one extra multiply per output sample.
constexpr float kInt16Scale = 0.000030517578125f;

// The largest run one kernel call takes (its frame count is an int32).
constexpr int64_t kKernelRunFrames = int64_t{1} << 24;

// Picks the type the scalar loop sums in: float tables sum in float, double tables in double; any
// other coefficient type has no definition and does not compile.
template <class Coefficient>
struct Accumulator;
template <>
struct Accumulator<float>
{
    typedef float Type;
};
template <>
struct Accumulator<double>
{
    typedef double Type;
};

// For each output frame takes the coefficient row of the current phase and, per channel, sums N
// taps read every channels-th sample of the interleaved input. Example with L = 3, M = 2 and phase
// 0: frame 0 uses row 0 and p becomes 2; frame 1 uses row 2, p becomes 4, so wraps = 1, p = 1 and
// the input moves one frame; frame 2 uses row 1.
template <class Sample, class Coefficient>
void RunFirLoop(float* output, const Sample* input, int32_t channels, int32_t phase, int64_t frames,
                const TResamplingFilterCoefficients<Coefficient>& table)
{
    typedef typename Accumulator<Coefficient>::Type Sum;
    const int64_t L = table.L;
    const int64_t M = table.M;
    const int32_t N = table.N;
    int64_t p = phase;
    for (int64_t k = 0; k < frames; ++k)
    {
        const Coefficient* row = table.GetRow(static_cast<int32_t>(p));
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            Sum sum = 0;
            const Sample* x = input + ch;
            for (int32_t j = 0; j < N; ++j)
            {
                // The index is widened to 64 bits before the multiply, so j × channels cannot
                // overflow int32.
                sum += static_cast<Sum>(x[static_cast<int64_t>(j) * channels]) * static_cast<Sum>(row[j]);
            }
            // Int16 input is summed as raw integers and scaled here; float input is taken as it
            // stands.
            if (sizeof(Sample) == 2)
            {
                sum *= static_cast<Sum>(kInt16Scale);
            }
            output[ch] = static_cast<float>(sum);
        }
        output += channels;
        p += M;
        if (p >= L)
        {
            // Dividing, instead of subtracting L once, covers an M larger than L, where one output
            // frame can skip several input frames.
            const int64_t wraps = p / L;
            p -= wraps * L;
            input += wraps * channels;
        }
    }
}

// Runs the kernel row in pieces of at most kKernelRunFrames; returns the
// frames produced (a double row without AVX2 produces none and the caller
// computes the rest).
template <SoundKernelRow Row, class Sample, class Coefficient>
int64_t RunFirKernel(float* output, const Sample* input, int32_t channels, int32_t phase, int64_t frames,
                     const TResamplingFilterCoefficients<Coefficient>& table)
{
    int64_t produced = 0;
    int64_t p = phase;
    while (produced < frames)
    {
        const int64_t run = std::min(frames - produced, kKernelRunFrames);
        FirJob job;
        job.destination = output;
        job.source = input;
        job.coefficientSet = &table;
        job.frames = static_cast<int32_t>(run);
        job.channels = channels;
        job.phase = static_cast<int32_t>(p);
        job.framesDone = 0;
        CallSoundKernel<Row>(&job);
        // A kernel that reports no frames ends the loop; produced then counts only the earlier
        // pieces, and RunFirRemainder computes everything from there.
        if (job.framesDone <= 0)
        {
            break;
        }
        // Carry the phase and the input on by the kernel's rule.
        const __int128 reach = static_cast<__int128>(p) + static_cast<__int128>(run) * table.M;
        // run can reach 2^24 and M is an int64 table field, so p + run × M is taken in 128 bits
        // before it is divided by L.
        const int64_t wraps = ResampleFloorDivide(reach, table.L);
        p = static_cast<int64_t>(reach - static_cast<__int128>(wraps) * table.L);
        input += wraps * channels;
        output += run * channels;
        produced += run;
    }
    return produced;
}

// Finishes frames done to frames - 1. Example: phase 1, done 4, M 2, L 3 give reach 9, wraps 3 and
// phase 0, so the loop starts three input frames on. With done 0 it computes the whole run.
template <class Sample, class Coefficient>
void RunFirRemainder(float* output, const Sample* input, int32_t channels, int32_t phase, int64_t frames,
                     int64_t done, const TResamplingFilterCoefficients<Coefficient>& table)
{
    if (done >= frames)
    {
        return;
    }
    const __int128 reach = static_cast<__int128>(phase) + static_cast<__int128>(done) * table.M;
    const int64_t wraps = ResampleFloorDivide(reach, table.L);
    const int32_t p = static_cast<int32_t>(reach - static_cast<__int128>(wraps) * table.L);
    RunFirLoop(output + done * channels, input + wraps * channels, channels, p, frames - done, table);
}

} // namespace

void RunFirFloat(float* output, const void* input, const CSoundTraits& inputTraits, int32_t phase, int64_t frames,
                 const TResamplingFilterCoefficients<float>& table)
{
    const int32_t channels = inputTraits.GetChannels();
    const uint32_t type = inputTraits.GetSampleType();
    if (frames <= 0 || channels <= 0 || (type != kResampleTypeInt16 && type != kResampleTypeFloat))
    {
        return;
    }
    // The float kernels need a tap count that is a multiple of 8, SSE2 and at most two channels;
    // otherwise done stays 0 and the scalar loop does every frame.
    const bool vector = table.N % 8 == 0 && (g_ZonCpuInfo.features & ZON_CPU_SSE2) != 0 && channels <= 2;
    if (type == kResampleTypeFloat)
    {
        const float* in = static_cast<const float*>(input);
        int64_t done = 0;
        if (vector)
        {
            done = channels == 1 ? RunFirKernel<SoundKernelRow::FirFloatMono>(output, in, 1, phase, frames, table)
                                 : RunFirKernel<SoundKernelRow::FirFloatStereo>(output, in, 2, phase, frames, table);
        }
        RunFirRemainder(output, in, channels, phase, frames, done, table);
    }
    else
    {
        const int16_t* in = static_cast<const int16_t*>(input);
        int64_t done = 0;
        if (vector)
        {
            done = channels == 1 ? RunFirKernel<SoundKernelRow::FirInt16Mono>(output, in, 1, phase, frames, table)
                                 : RunFirKernel<SoundKernelRow::FirInt16Stereo>(output, in, 2, phase, frames, table);
        }
        RunFirRemainder(output, in, channels, phase, frames, done, table);
    }
}

void RunFirDouble(float* output, const void* input, const CSoundTraits& inputTraits, int32_t phase, int64_t frames,
                  const TResamplingFilterCoefficients<double>& table)
{
    const int32_t channels = inputTraits.GetChannels();
    const uint32_t type = inputTraits.GetSampleType();
    if (frames <= 0 || channels <= 0 || (type != kResampleTypeInt16 && type != kResampleTypeFloat))
    {
        return;
    }
    // The double kernels need a tap count that is a multiple of 4 and both SSE2 and AVX2;
    // otherwise every frame is summed in double by the scalar loop.
    const bool vector = table.N % 4 == 0 && (g_ZonCpuInfo.features & ZON_CPU_SSE2) != 0 &&
                        ResampleProcessorHasAvx2() && channels <= 2;
    if (type == kResampleTypeFloat)
    {
        const float* in = static_cast<const float*>(input);
        int64_t done = 0;
        if (vector)
        {
            done = channels == 1
                       ? RunFirKernel<SoundKernelRow::FirFloatMonoDouble>(output, in, 1, phase, frames, table)
                       : RunFirKernel<SoundKernelRow::FirFloatStereoDouble>(output, in, 2, phase, frames, table);
        }
        RunFirRemainder(output, in, channels, phase, frames, done, table);
    }
    else
    {
        const int16_t* in = static_cast<const int16_t*>(input);
        int64_t done = 0;
        if (vector)
        {
            done = channels == 1
                       ? RunFirKernel<SoundKernelRow::FirInt16MonoDouble>(output, in, 1, phase, frames, table)
                       : RunFirKernel<SoundKernelRow::FirInt16StereoDouble>(output, in, 2, phase, frames, table);
        }
        RunFirRemainder(output, in, channels, phase, frames, done, table);
    }
}
