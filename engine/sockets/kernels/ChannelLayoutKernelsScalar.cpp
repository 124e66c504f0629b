// The channel-layout kernels of level 0: plain per-sample loops that give
// the bytes of the vector entries on any processor.

#include "ChannelLayoutKernels.h"

#include "GainRampFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ChannelLayoutLoops.h"

namespace SoundKernelsScalar
{

// Reads the caller's source cursor once, runs the shared per-channel loop, then stores the cursor
// back. framesDone is copied from frames even when frames is 0 or negative, and the entry returns
// 0.
int64_t DeinterleaveSamples(void* jobPointer)
{
    DeinterleaveJob* job = static_cast<DeinterleaveJob*>(jobPointer);
    const std::ptrdiff_t frames = job->frames;
    const int32_t channels = job->channels;
    const int32_t sampleBytes = job->sampleBytes;
    const uint8_t* source = static_cast<const uint8_t*>(*job->sourceCursor);
    if (frames > 0)
    {
        void** pointers = job->channelPointers;
        // One channel without a destination reads nothing.
        if (channels != 1 || pointers[0] != nullptr)
        {
            DeinterleaveLoop(pointers, source, frames, channels, sampleBytes);
            // The source moves past every channel of every frame, including channels with null
            // destinations, because they are still present in the interleaved block: 3 frames of 2
            // channels of 2 bytes move the source 12 bytes.
            source += frames * channels * sampleBytes;
        }
    }
    *job->sourceCursor = source;
    job->framesDone = job->frames;
    return 0;
}

// Returns frames as given, so 0 or a negative count comes back unchanged, with nothing written and
// the cursor left where it was.
int64_t InterleaveSamples(void* jobPointer)
{
    InterleaveJob* job = static_cast<InterleaveJob*>(jobPointer);
    const std::ptrdiff_t frames = job->frames;
    uint8_t* destination = static_cast<uint8_t*>(*job->destinationCursor);
    if (frames > 0)
    {
        InterleaveLoop(destination, job->channelPointers, frames, job->channels, job->sampleBytes);
        destination += frames * job->channels * job->sampleBytes;
    }
    *job->destinationCursor = destination;
    job->framesDone = job->frames;
    return job->frames;
}

int64_t AverageStereoToMono(void* jobPointer)
{
    StereoToMonoJob* job = static_cast<StereoToMonoJob*>(jobPointer);
    const int32_t format = job->format;
    // Float32 through Int16Swapped is taken as the accepted range of format. Any failed check
    // returns before framesDone is written.
    if (job->channels != 2 || (reinterpret_cast<uintptr_t>(job->destination) & 15) != 0 ||
        format < static_cast<int32_t>(GainRampFormat::Float32) ||
        format > static_cast<int32_t>(GainRampFormat::Int16Swapped))
    {
        return 0;
    }
    // Only whole groups of 8 frames are done, even though this loop goes sample by sample, so the
    // result matches the vector levels: 21 frames give 16, 5 give 0.
    const int32_t done = WholeGroupFrames(job->frames);
    job->framesDone = done;
    const uint8_t* source = static_cast<const uint8_t*>(job->source);
    uint8_t* destination = static_cast<uint8_t*>(job->destination);
    for (std::ptrdiff_t f = 0; f < done; ++f)
    {
        if (format == static_cast<int32_t>(GainRampFormat::Float32))
        {
            float left, right;
            std::memcpy(&left, source + 8 * f, 4);
            std::memcpy(&right, source + 8 * f + 4, 4);
            // The sum is rounded to float before halving, in the same two steps as the vector
            // entries.
            const float sum = left + right;
            const float mono = sum * 0.5f;
            std::memcpy(destination + 4 * f, &mono, 4);
        }
        else
        {
            uint16_t left, right;
            std::memcpy(&left, source + 4 * f, 2);
            std::memcpy(&right, source + 4 * f + 2, 2);
            if (format == static_cast<int32_t>(GainRampFormat::Int16Swapped))
            {
                left = ExchangeBytes(left);
                right = ExchangeBytes(right);
            }
            // The sum is formed in 32 bits so it cannot overflow, and the shift takes the floor:
            // 32767 and 32767 give 65535 >> 1 = 32767; -3 and 0 give -2 >> 1 = -1; 1 and 2 give 4
            // >> 1 = 2, so halves round up.
            const int32_t sum = static_cast<int32_t>(static_cast<int16_t>(left)) + static_cast<int16_t>(right) + 1;
            const int16_t mono = static_cast<int16_t>(sum >> 1);
            std::memcpy(destination + 2 * f, &mono, 2);
        }
    }
    return 0;
}

int64_t DuplicateMonoToStereo(void* jobPointer)
{
    MonoToStereoJob* job = static_cast<MonoToStereoJob*>(jobPointer);
    const int32_t sampleBytes = job->sampleBytes;
    if (job->channels != 2 || (reinterpret_cast<uintptr_t>(job->destination) & 15) != 0 ||
        (sampleBytes != 2 && sampleBytes != 4))
    {
        return 0;
    }
    const int32_t done = WholeGroupFrames(job->frames);
    job->framesDone = done;
    const std::ptrdiff_t groups = done / 8;
    const bool backward = job->direction < 0;
    const uint8_t* source = static_cast<const uint8_t*>(job->source);
    uint8_t* destination = static_cast<uint8_t*>(job->destination);
    const std::ptrdiff_t groupBytes = 8 * static_cast<std::ptrdiff_t>(sampleBytes);
    for (std::ptrdiff_t k = 0; k < groups; ++k)
    {
        // Backward visits groups from last to first. When source equals destination, group g
        // writes over source groups 2g and 2g + 1, which that order has already read.
        const std::ptrdiff_t g = backward ? groups - 1 - k : k;
        // The whole group is read before any of it is written.
        uint8_t group[32];
        std::memcpy(group, source + groupBytes * g, static_cast<std::size_t>(groupBytes));
        // Each group doubles in size: with 2-byte samples, group 3 is read at byte 48 and written
        // at byte 96.
        uint8_t* out = destination + 2 * groupBytes * g;
        for (int s = 0; s < 8; ++s)
        {
            std::memcpy(out + (2 * s) * sampleBytes, group + s * sampleBytes, static_cast<std::size_t>(sampleBytes));
            std::memcpy(out + (2 * s + 1) * sampleBytes, group + s * sampleBytes,
                        static_cast<std::size_t>(sampleBytes));
        }
    }
    return 0;
}

} // namespace SoundKernelsScalar
