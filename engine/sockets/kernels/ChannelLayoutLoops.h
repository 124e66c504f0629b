#pragma once

// The per-sample loops of the channel-layout kernels, shared by every level:
// the plain entries run them over the whole block, the vector entries over
// the frames behind their vector groups. Internal to the kernel files; each
// file gets its own copy, compiled with that file's instruction set.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

template <std::size_t Bytes>
inline void GatherSamples(uint8_t* destination, const uint8_t* source, std::ptrdiff_t frames, std::ptrdiff_t stride)
{
    for (std::ptrdiff_t f = 0; f < frames; ++f)
    {
        std::memcpy(destination + f * static_cast<std::ptrdiff_t>(Bytes), source + f * stride, Bytes);
    }
}

template <std::size_t Bytes>
inline void ScatterSamples(uint8_t* destination, const uint8_t* source, std::ptrdiff_t frames, std::ptrdiff_t stride)
{
    for (std::ptrdiff_t f = 0; f < frames; ++f)
    {
        std::memcpy(destination + f * stride, source + f * static_cast<std::ptrdiff_t>(Bytes), Bytes);
    }
}

// Samples of 1, 2, 4 and 8 bytes move as one unit, other widths byte by
// byte at the same offsets.
inline void GatherChannel(uint8_t* destination, const uint8_t* source, std::ptrdiff_t frames, std::ptrdiff_t stride,
                          int32_t sampleBytes)
{
    switch (sampleBytes)
    {
    case 1:
        GatherSamples<1>(destination, source, frames, stride);
        break;
    case 2:
        GatherSamples<2>(destination, source, frames, stride);
        break;
    case 4:
        GatherSamples<4>(destination, source, frames, stride);
        break;
    case 8:
        GatherSamples<8>(destination, source, frames, stride);
        break;
    default:
        for (std::ptrdiff_t f = 0; f < frames; ++f)
        {
            for (int32_t b = 0; b < sampleBytes; ++b)
            {
                destination[f * sampleBytes + b] = source[f * stride + b];
            }
        }
        break;
    }
}

inline void ScatterChannel(uint8_t* destination, const uint8_t* source, std::ptrdiff_t frames, std::ptrdiff_t stride,
                           int32_t sampleBytes)
{
    switch (sampleBytes)
    {
    case 1:
        ScatterSamples<1>(destination, source, frames, stride);
        break;
    case 2:
        ScatterSamples<2>(destination, source, frames, stride);
        break;
    case 4:
        ScatterSamples<4>(destination, source, frames, stride);
        break;
    case 8:
        ScatterSamples<8>(destination, source, frames, stride);
        break;
    default:
        for (std::ptrdiff_t f = 0; f < frames; ++f)
        {
            for (int32_t b = 0; b < sampleBytes; ++b)
            {
                destination[f * stride + b] = source[f * sampleBytes + b];
            }
        }
        break;
    }
}

// Splits frames interleaved frames at source into the non-null channel
// pointers, advancing each by frames x sampleBytes; the caller advances the
// source.
inline void DeinterleaveLoop(void** channelPointers, const uint8_t* source, std::ptrdiff_t frames, int32_t channels,
                             int32_t sampleBytes)
{
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(channels) * sampleBytes;
    for (int32_t c = 0; c < channels; ++c)
    {
        uint8_t* destination = static_cast<uint8_t*>(channelPointers[c]);
        if (destination == nullptr)
        {
            continue;
        }
        GatherChannel(destination, source + static_cast<std::ptrdiff_t>(c) * sampleBytes, frames, stride, sampleBytes);
        channelPointers[c] = destination + frames * sampleBytes;
    }
}

// Merges frames samples of every channel pointer into destination,
// advancing each channel pointer by frames x sampleBytes; the caller
// advances the destination.
inline void InterleaveLoop(uint8_t* destination, const void** channelPointers, std::ptrdiff_t frames, int32_t channels,
                           int32_t sampleBytes)
{
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(channels) * sampleBytes;
    for (int32_t c = 0; c < channels; ++c)
    {
        const uint8_t* source = static_cast<const uint8_t*>(channelPointers[c]);
        ScatterChannel(destination + static_cast<std::ptrdiff_t>(c) * sampleBytes, source, frames, stride, sampleBytes);
        channelPointers[c] = source + frames * sampleBytes;
    }
}

inline uint16_t ExchangeBytes(uint16_t value)
{
    return static_cast<uint16_t>((value << 8) | (value >> 8));
}

// framesDone of rows 2 and 3 when they act: whole groups of 8 frames.
inline int32_t WholeGroupFrames(int32_t frames)
{
    return frames > 0 ? (frames & ~7) : 0;
}

} // namespace
