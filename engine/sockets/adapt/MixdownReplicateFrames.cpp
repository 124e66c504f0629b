/*
 * Averages interleaved multi-channel frames into one channel, and copies one-channel samples into
 * every channel of a frame. Each function first hands frames to a sound kernel through a job
 * structure and reads back framesDone. It then finishes the remaining frames in byte loops that go
 * through memcpy, so no alignment is assumed. Runs longer than the kernels' 32-bit frame count
 * skip the kernel entirely.
 */
#include "MixdownReplicateFrames.h"

#include "GainRampFormat.h"
#include "SoundKernelTable.h"

#include <cstring>
#include <limits>

namespace
{
// The kernels count frames in 32 bits; longer runs go to the loops.
constexpr int64_t kKernelFrameLimit = std::numeric_limits<int32_t>::max();

// Exchanges the two bytes of a 16-bit sample: 0x1234 becomes 0x3412.
int16_t Swapped(int16_t value)
{
    const uint16_t bits = static_cast<uint16_t>(value);
    return static_cast<int16_t>(static_cast<uint16_t>((bits >> 8) | (bits << 8)));
}

int16_t LoadInt16(const uint8_t* address, bool swapped)
{
    int16_t value;
    std::memcpy(&value, address, sizeof(value));
    return swapped ? Swapped(value) : value;
}

// floor((sum + channels / 2) / channels): for two channels (left + right +
// 1) >> 1, halves rounding up.
int16_t AverageInt16(int64_t sum, int32_t channels)
{
    const int64_t biased = sum + channels / 2;
    int64_t quotient = biased / channels;
    // Division truncates toward zero, so a negative biased sum with a remainder is stepped down to
    // reach the floor. With three channels and sum -5, biased is -4, -4 / 3 gives -1, and the
    // result is -2.
    if (biased % channels != 0 && biased < 0)
    {
        --quotient;
    }
    // The rounded mean of int16 values stays within int16 range, so the narrowing keeps the value.
    return static_cast<int16_t>(quotient);
}
} // namespace

int64_t MixdownFrames(void* destination, const void* source, uint32_t sampleType, int32_t sourceChannels, int64_t n)
{
    int32_t kind = 0;
    int32_t sampleBytes = 0;
    // The sample type picks the kernel's format code and the width of one sample. Any type other
    // than these three returns 0 with nothing written.
    switch (sampleType)
    {
    case 6:
        kind = static_cast<int32_t>(GainRampFormat::Float32);
        sampleBytes = 4;
        break;
    case 2:
        kind = static_cast<int32_t>(GainRampFormat::Int16);
        sampleBytes = 2;
        break;
    case 14:
        kind = static_cast<int32_t>(GainRampFormat::Int16Swapped);
        sampleBytes = 2;
        break;
    default:
        return 0;
    }
    if (sourceChannels < 1 || n <= 0)
    {
        // No channels with frames to do yields 0; a count of zero or below is returned as it came.
        return n > 0 ? 0 : n;
    }
    int64_t done = 0;
    if (n <= kKernelFrameLimit)
    {
        StereoToMonoJob job{destination, source, static_cast<int32_t>(n), sourceChannels, kind, sampleBytes, 0};
        CallSoundKernel<SoundKernelRow::AverageStereoToMono>(&job);
        // The kernel may do fewer frames than asked, and a negative framesDone counts as none. The
        // loop below starts at the first frame the kernel left.
        done = job.framesDone > 0 ? job.framesDone : 0;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const int64_t frameBytes = static_cast<int64_t>(sourceChannels) * sampleBytes;
    for (int64_t f = done; f < n; ++f)
    {
        const uint8_t* frame = in + f * frameBytes;
        // Two float channels are summed and multiplied by 0.5; other channel counts are divided by
        // the count. Both are done in single precision.
        if (sampleType == 6)
        {
            float result;
            if (sourceChannels == 2)
            {
                float left;
                float right;
                std::memcpy(&left, frame, 4);
                std::memcpy(&right, frame + 4, 4);
                const float sum = left + right;
                result = sum * 0.5f;
            }
            else
            {
                float sum = 0.0f;
                for (int32_t c = 0; c < sourceChannels; ++c)
                {
                    float value;
                    std::memcpy(&value, frame + c * 4, 4);
                    sum += value;
                }
                result = sum / static_cast<float>(sourceChannels);
            }
            std::memcpy(out + f * 4, &result, 4);
        }
        else
        {
            const bool swapped = sampleType == 14;
            int64_t sum = 0;
            for (int32_t c = 0; c < sourceChannels; ++c)
            {
                // Swapped samples are turned native before summing, so the stored average is
                // native. The 64-bit sum cannot overflow for any int32 channel count.
                sum += LoadInt16(frame + c * 2, swapped);
            }
            const int16_t result = AverageInt16(sum, sourceChannels);
            std::memcpy(out + f * 2, &result, 2);
        }
    }
    return n;
}

int64_t ReplicateFrames(void* destination, const void* source, int32_t sampleBytes, int32_t channels, int64_t n,
                        bool backwards)
{
    if (n <= 0 || sampleBytes < 1 || channels < 1)
    {
        return n;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const int64_t frameBytes = static_cast<int64_t>(channels) * sampleBytes;
    // One frame: the sample is read whole before any channel is written,
    // so frame 0 may overlap its own source sample.
    const auto spread = [&](int64_t f)
    {
        // Samples up to 16 bytes are copied out first, so writing the frame cannot change the
        // sample before every channel has it.
        uint8_t sample[16];
        uint8_t* frame = out + f * frameBytes;
        const uint8_t* from = in + f * sampleBytes;
        if (sampleBytes <= static_cast<int32_t>(sizeof(sample)))
        {
            std::memcpy(sample, from, static_cast<size_t>(sampleBytes));
            for (int32_t c = 0; c < channels; ++c)
            {
                std::memcpy(frame + c * sampleBytes, sample, static_cast<size_t>(sampleBytes));
            }
        }
        else
        {
            // Channels from the last down: channel 0 is the source itself.
            for (int32_t c = channels - 1; c >= 0; --c)
            {
                std::memmove(frame + c * sampleBytes, from, static_cast<size_t>(sampleBytes));
            }
        }
    };
    // The kernel takes only 2- or 4-byte samples; other widths use the loops alone.
    const bool kernelWidth = sampleBytes == 2 || sampleBytes == 4;
    if (!backwards)
    {
        int64_t done = 0;
        if (kernelWidth && n <= kKernelFrameLimit)
        {
            MonoToStereoJob job{destination, source, static_cast<int32_t>(n), channels, 0, sampleBytes, 0};
            CallSoundKernel<SoundKernelRow::DuplicateMonoToStereo>(&job);
            done = job.framesDone > 0 ? job.framesDone : 0;
        }
        for (int64_t f = done; f < n; ++f)
        {
            spread(f);
        }
        return n;
    }
    // Backwards, the tail beyond the last whole group of 8 is spread first, from the last frame
    // down, and the groups go to the kernel. For n = 21, frames 20 to 16 go through the loop and
    // frames 0 to 15 to the kernel. Going down makes in-place work: frame f covers only source
    // samples f and above, and those above f are already spread.
    const int64_t groups = n - n % 8;
    for (int64_t f = n - 1; f >= groups; --f)
    {
        spread(f);
    }
    int64_t done = 0;
    if (kernelWidth && groups > 0 && groups <= kKernelFrameLimit)
    {
        MonoToStereoJob job{destination, source, static_cast<int32_t>(groups), channels, -1, sampleBytes, 0};
        CallSoundKernel<SoundKernelRow::DuplicateMonoToStereo>(&job);
        done = job.framesDone;
    }
    // When the kernel reports no frames, the loop spreads the whole groups from the last down.
    if (done == 0)
    {
        for (int64_t f = groups - 1; f >= 0; --f)
        {
            spread(f);
        }
    }
    return n;
}
