/*
 * Builds the sample-rate converter wrapper. The base traits are checked and set first, then the
 * filter spec is made from the two rates, then the inner exact or chunky converter is chosen by
 * the options' mode. Each read passes through the wrapper: it fills in or records the position,
 * forwards the request to the inner converter, and advances the position by the frames that came
 * back. Length and look-ahead are derived from the inner length and from the spec's L, M and N.
 */
#include "CSampleRateConverter.h"

#include "CSampleRateConverterChunky.h"
#include "CSampleRateConverterExact.h"
#include "ResampleGeometry.h"
#include "ResampleSampleTypes.h"
#include "ZonResult.h"

#include <algorithm>

namespace
{
// Runs as the base initialiser, ahead of m_spec, so a null or frameless source or a non-positive
// rate is reported through ZonResult_ThrowIfFailed before the spec reads the source's rate.
CSoundTraits WrapperTraits(const CSoundPullSocket* source, int32_t outputRate)
{
    if (source == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits();
    }
    if (source->GetBytesPerFrame() <= 0 || source->GetRate() <= 0 || outputRate <= 0)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return CSoundTraits();
    }
    return CSoundTraits(kResampleTypeFloat, source->GetChannels(), outputRate);
}
} // namespace

CCountedPtr<CSoundPullSocket> CreateInnerConverter(CSoundPullSocket* source, const CResamplingFilterSpec& spec,
                                                   const CSampleRateConverterOptions& options)
{
    if (source == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CCountedPtr<CSoundPullSocket>();
    }
    if (source->GetBytesPerFrame() <= 0)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return CCountedPtr<CSoundPullSocket>();
    }
    // The chunk is in source frames and never drops below 1024. For example, 4096 buffer bytes
    // over 4-byte frames gives 1024, while over 8-byte frames it gives 512, which is raised to
    // 1024.
    int64_t chunk = std::max<int64_t>(1024, options.bufferBytes / source->GetBytesPerFrame());
    CCountedPtr<CSoundPullSocket> inner;
    switch (options.mode)
    {
    case ResampleModeDouble:
        inner = new CSampleRateConverterExact(source, spec, true, chunk);
        break;
    case ResampleModeFloat:
        inner = new CSampleRateConverterExact(source, spec, false, chunk);
        break;
    case ResampleModeFloatSmallChunk:
        // Only caps the chunk; a chunk already at or below kResampleSmallChunkFrames passes
        // through unchanged.
        if (chunk > kResampleSmallChunkFrames)
        {
            chunk = kResampleSmallChunkFrames;
        }
        inner = new CSampleRateConverterExact(source, spec, false, chunk);
        break;
    case ResampleModeChunky:
        inner = new CSampleRateConverterChunky(source, spec, options.bufferBytes, false);
        break;
    default:
        // Any unlisted mode, ResampleModeAuto included, takes double coefficients only when the
        // processor reports AVX2.
        inner = new CSampleRateConverterExact(source, spec, ResampleProcessorHasAvx2(), chunk);
        break;
    }
    return inner;
}

CSampleRateConverter::CSampleRateConverter(CSoundPullSocket* source, int32_t outputRate,
                                           const CSampleRateConverterOptions& options, WindowFunction window)
    : CSoundPullSocket(WrapperTraits(source, outputRate)),
      m_spec(MakeResamplingSpec(source->GetRate(), outputRate, options.quality, window))
{
    m_inner = CreateInnerConverter(source, m_spec, options);
    if (options.flag)
    {
        // The latency is L x N / M (integer division) rounded up to a multiple of 8. With L = 160,
        // N = 48 and M = 147, the span is 7680 / 147 = 52, which rounds to 56.
        const int64_t span = static_cast<int64_t>(m_spec.L) * m_spec.N / m_spec.M;
        m_latency = (span + 7) & ~int64_t{7};
    }
}

CSampleRateConverter::~CSampleRateConverter() = default;

int64_t CSampleRateConverter::DoRead(CDataRequest& request)
{
    // A request without a position is given the wrapper's position, so consecutive reads continue
    // where the last one ended. A request with a position makes the wrapper jump there, because
    // the inner converters refuse unpositioned requests.
    if (request.position == kPositionNone)
    {
        request.position = m_position;
    }
    else
    {
        m_position = request.position;
    }
    const int64_t n = m_inner->Read(request);
    // Only a positive count advances the position; a failed or empty read leaves it where it was.
    if (n > 0)
    {
        m_position += n;
    }
    return n;
}

int64_t CSampleRateConverter::GetLookAheadFrames() const
{
    // Guards the division by M below.
    if (m_spec.M < 1)
    {
        return 0;
    }
    const int64_t after = m_spec.N - 1 - (m_spec.N - 1) / 2;
    // Adding M - 1 before the floor division yields the ceiling. For N = 48, after = 47 - 23 = 24;
    // with L = 2 and M = 1 the result is 48.
    return ResampleFloorDivide(static_cast<__int128>(after) * m_spec.L + (m_spec.M - 1), m_spec.M);
}

int64_t CSampleRateConverter::DoGetLength()
{
    const int64_t length = m_inner->GetLength();
    // An unknown inner length stays kPositionNone instead of gaining the latency.
    if (length != kPositionNone && m_latency > 0)
    {
        return length + m_latency;
    }
    return length;
}
