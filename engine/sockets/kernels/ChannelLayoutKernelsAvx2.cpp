// The channel-layout kernels of level 2. Splitting and merging run on
// 32-byte AVX2 vectors first and then on the 16-byte code they share with
// the SSE2 entries (in AVX encoding); only the bytes written and the
// pointer advances are defined, and they are the same.

#include "ChannelLayoutKernels.h"

#include "GainRampFormat.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ChannelLayoutLoops.h"

namespace SoundKernelsAvx2
{
namespace
{
std::ptrdiff_t WideDeinterleaveBlocks(int32_t channels, int32_t sampleBytes, void** channelPointers,
                                      const uint8_t*& source, std::ptrdiff_t frames);
std::ptrdiff_t WideInterleaveBlocks(int32_t channels, int32_t sampleBytes, uint8_t*& destination,
                                    const void** channelPointers, std::ptrdiff_t frames);
constexpr bool kWideGroupPairs = true;

// The 32-byte form of NarrowVectors. The 256-bit pack and unpack
// instructions work within 128-bit halves; a cross-half permutation puts
// the samples back in stream order.
struct WideVectors
{
    typedef __m256i Type;
    static constexpr int kBytes = 32;

    static inline Type Load(const uint8_t* address)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(address));
    }
    static inline void Store(uint8_t* address, Type value)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(address), value);
    }

    template <int Bytes>
    static inline void Split(Type a, Type b, Type& even, Type& odd)
    {
        Type e, o;
        if (Bytes == 1)
        {
            const __m256i low = _mm256_set1_epi16(0x00FF);
            e = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
            o = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        }
        else if (Bytes == 2)
        {
            // Zero-extended halves pack back without saturating.
            const __m256i low = _mm256_set1_epi32(0xFFFF);
            e = _mm256_packus_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
            o = _mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16));
        }
        else
        {
            const __m256 fa = _mm256_castsi256_ps(a);
            const __m256 fb = _mm256_castsi256_ps(b);
            e = _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
            o = _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        // 64-bit pieces a0 b0 a1 b1 -> a0 a1 b0 b1.
        even = _mm256_permute4x64_epi64(e, _MM_SHUFFLE(3, 1, 2, 0));
        odd = _mm256_permute4x64_epi64(o, _MM_SHUFFLE(3, 1, 2, 0));
    }

    template <int Bytes>
    static inline void Merge(Type even, Type odd, Type& first, Type& second)
    {
        Type low, high;
        if (Bytes == 1)
        {
            low = _mm256_unpacklo_epi8(even, odd);
            high = _mm256_unpackhi_epi8(even, odd);
        }
        else if (Bytes == 2)
        {
            low = _mm256_unpacklo_epi16(even, odd);
            high = _mm256_unpackhi_epi16(even, odd);
        }
        else
        {
            low = _mm256_unpacklo_epi32(even, odd);
            high = _mm256_unpackhi_epi32(even, odd);
        }
        first = _mm256_permute2x128_si256(low, high, 0x20);
        second = _mm256_permute2x128_si256(low, high, 0x31);
    }
};

// 16 stereo float frames to mono: (l + r) x 0.5, the sum rounded first.
inline void WideAverageFloatPair(const uint8_t* source, uint8_t* destination)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    for (int part = 0; part < 2; ++part)
    {
        __m256i left, right;
        WideVectors::Split<4>(WideVectors::Load(source + 64 * part), WideVectors::Load(source + 64 * part + 32), left,
                              right);
        const __m256 sum = _mm256_add_ps(_mm256_castsi256_ps(left), _mm256_castsi256_ps(right));
        _mm256_storeu_ps(reinterpret_cast<float*>(destination + 32 * part), _mm256_mul_ps(sum, half));
    }
}

// 16 stereo int16 frames to mono: floor((l + r + 1) / 2).
inline void WideAverageInt16Pair(const uint8_t* source, bool exchangeBytes, uint8_t* destination)
{
    __m256i a = WideVectors::Load(source);
    __m256i b = WideVectors::Load(source + 32);
    if (exchangeBytes)
    {
        a = _mm256_or_si256(_mm256_slli_epi16(a, 8), _mm256_srli_epi16(a, 8));
        b = _mm256_or_si256(_mm256_slli_epi16(b, 8), _mm256_srli_epi16(b, 8));
    }
    __m256i left, right;
    WideVectors::Split<2>(a, b, left, right);
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i average = _mm256_avg_epu16(_mm256_xor_si256(left, bias), _mm256_xor_si256(right, bias));
    WideVectors::Store(destination, _mm256_xor_si256(average, bias));
}

// Groups g and g + 1: all 16 samples are read before the 32 are written.
inline void WideDuplicatePair(int32_t sampleBytes, const uint8_t* source, uint8_t* destination, std::ptrdiff_t g)
{
    if (sampleBytes == 2)
    {
        const __m256i v = WideVectors::Load(source + 16 * g);
        __m256i first, second;
        WideVectors::Merge<2>(v, v, first, second);
        WideVectors::Store(destination + 32 * g, first);
        WideVectors::Store(destination + 32 * g + 32, second);
    }
    else
    {
        const __m256i v0 = WideVectors::Load(source + 32 * g);
        const __m256i v1 = WideVectors::Load(source + 32 * g + 32);
        __m256i first, second, third, fourth;
        WideVectors::Merge<4>(v0, v0, first, second);
        WideVectors::Merge<4>(v1, v1, third, fourth);
        WideVectors::Store(destination + 64 * g, first);
        WideVectors::Store(destination + 64 * g + 32, second);
        WideVectors::Store(destination + 64 * g + 64, third);
        WideVectors::Store(destination + 64 * g + 96, fourth);
    }
}

} // namespace

#include "ChannelLayoutKernelBodies.inc"

namespace
{

std::ptrdiff_t WideDeinterleaveBlocks(int32_t channels, int32_t sampleBytes, void** channelPointers,
                                      const uint8_t*& source, std::ptrdiff_t frames)
{
    return DeinterleaveBlocks<WideVectors>(channels, sampleBytes, channelPointers, source, frames);
}

std::ptrdiff_t WideInterleaveBlocks(int32_t channels, int32_t sampleBytes, uint8_t*& destination,
                                    const void** channelPointers, std::ptrdiff_t frames)
{
    return InterleaveBlocks<WideVectors>(channels, sampleBytes, destination, channelPointers, frames);
}

} // namespace
} // namespace SoundKernelsAvx2
