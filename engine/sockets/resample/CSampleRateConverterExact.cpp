/*
 * Implements the exact converter. The constructor validates the source and spec, puts a float
 * converter socket in front of sources that are neither int16 nor float, and builds a caching
 * buffer with N frames of padding on each side. A read walks its output frames in passes of at
 * most GetMaxOutputPerPass. Each pass zero-fills outputs far before the input, seeks the cache to
 * the first window start, fills the input span the pass needs, forwards the sideband entries of
 * those outputs, and runs the FIR with double or float coefficients. Once the cache knows its end,
 * that end bounds each pass and stops the read when no window starts before it.
 */
#include "CSampleRateConverterExact.h"

#include "CFrameOps.h"
#include "CSoundConverterInputSocket.h"
#include "ResampleGeometry.h"
#include "ResampleSampleTypes.h"
#include "RunFir.h"
#include "ZonResult.h"

#include <algorithm>

namespace
{
// Frames per chunk of the converter socket in front of other sample types.
constexpr int64_t kExactInputConverterChunk = 4096;

// Runs as the base initialiser, so these checks run before the exact base and the cache are built.
CSoundTraits OutputTraitsOf(const CSoundPullSocket* source, const CResamplingFilterSpec& spec)
{
    if (source == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits();
    }
    if (source->GetBytesPerFrame() <= 0 || source->GetRate() <= 0 || spec.L < 1 ||
        spec.M < 1)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return CSoundTraits();
    }
    return CSoundTraits(kResampleTypeFloat, source->GetChannels(), ResampleOutputRate(source->GetRate(), spec));
}

CSoundPullSocket* InputOf(CSoundPullSocket* source)
{
    // int16 and float sources are filtered directly; every other sample type goes through a
    // converter socket to float.
    if (source->GetSampleType() == kResampleTypeInt16 || source->GetSampleType() == kResampleTypeFloat)
    {
        return source;
    }
    return new CSoundConverterInputSocket(source, kResampleTypeFloat, nullptr, kExactInputConverterChunk);
}
} // namespace

int64_t ResampleLengthToOutput(int64_t inputFrames, const CResamplingFilterSpec& spec)
{
    if (inputFrames < 0 || spec.M < 1)
    {
        return kPositionNone;
    }
    // Adding M - 1 makes the floor a ceiling: 44100 input frames at L = 160 and M = 147 give
    // exactly 48000.
    return ResampleFloorDivide(static_cast<__int128>(inputFrames) * spec.L + (spec.M - 1), spec.M);
}

CSampleRateConverterExact::CSampleRateConverterExact(CSoundPullSocket* source, const CResamplingFilterSpec& spec,
                                                     bool useDouble, int64_t chunkFrames)
    : CSoundPullSocket(OutputTraitsOf(source, spec)), CSampleRateConverterExactBase(spec, useDouble)
{
    m_input = InputOf(source);
    // The chunk is at least 1 frame; the two N arguments are the padding frames kept before and
    // after the input.
    m_cache.reset(new CDataCachingBuffer(m_input.Get(), std::max<int64_t>(chunkFrames, 1), 1, 0, N, N));
}

CSampleRateConverterExact::~CSampleRateConverterExact() = default;

int64_t CSampleRateConverterExact::GetMaxOutputPerPass() const
{
    // One pass never needs more input than the caching buffer holds; at
    // least one output, so a tiny buffer (which then grows) still moves on.
    const int64_t room = m_cache->GetCapacity() - N - 15;
    // Spare input frames are converted to outputs: a room of 1000 at L = 2 and M = 1 allows 2000.
    const int64_t most = ResampleFloorDivide(static_cast<__int128>(room) * L, M);
    return std::max<int64_t>(most, 1);
}

int64_t CSampleRateConverterExact::DoRead(CDataRequest& request)
{
    // The same refusal as the chunky converter, since positions come only from the request.
    if (request.position == kPositionNone ||
        (request.frames > 0 && (request.data.data == nullptr || request.data.bytesPerFrame != bytesPerFrame)))
    {
        request.SetResult(kSocketErrParameter, -1);
        return request.Complete();
    }
    const int64_t maxOut = GetMaxOutputPerPass();
    const CSoundTraits& inputTraits = m_input->GetSoundTraits();
    const double ratio = static_cast<double>(L) / static_cast<double>(M);
    // The input frames a window takes before its centre frame: 23 for N = 48.
    const int32_t halfBelow = (N - 1) / 2;
    const CFrameOps& frameOps = request.data.Ops();

    int64_t g = request.position;
    const int64_t h = g + std::max<int64_t>(request.frames, 0);
    CFramePointer destination = request.data;

    while (g < h)
    {
        int64_t C = std::min(h - g, maxOut);
        const ResamplePlace place = ResamplePlaceOf(g, *this);
        const int64_t w = place.frame;

        // Outputs whose whole window lies before the input's first frame.
        if (w <= -static_cast<int64_t>(N / 2))
        {
            // Counts the outputs from g that are filled with zeros at once. With L = M = 1, N = 48
            // and w = -30, reach = 7, so up to 7 outputs, capped at C, become silence.
            const __int128 reach = static_cast<__int128>(L) * (-w - N / 2) + 1;
            const int64_t n = std::min<int64_t>(ResampleFloorDivide(reach, M), C);
            if (n > 0)
            {
                // Zero returns the destination advanced past the n frames.
                destination = frameOps.Zero(destination, n);
                g += n;
                continue;
            }
        }

        const int32_t phase = place.phase;
        const int64_t E = w - halfBelow;
        int64_t D = m_cache->GetEnd();
        // A known end at or before this window's start leaves nothing to compute, so the read
        // completes short.
        if (D >= 0 && E >= D)
        {
            break;
        }
        if (D >= 0)
        {
            // Only outputs whose window starts before the end: their windows
            // reach at most N - 1 frames into the silence after it.
            const __int128 limit = static_cast<__int128>(L) * (D + halfBelow) - 1;
            // E < D holds exactly while g x M <= L x (D + halfBelow) - 1, so the last output to
            // compute is the floor of that over M.
            C = std::min(C, ResampleFloorDivide(limit, M) - g + 1);
        }
        // A window starting before frame 0 is read from the cache's frame 0, shifted back by
        // before (at most 0) into the leading padding. F is the part of the first window at or
        // after frame 0.
        const int64_t start = std::max<int64_t>(E, 0);
        const int64_t before = std::min<int64_t>(E, 0);
        const int64_t F = N + before;
        // The input frames this pass needs from start, clipped so the fill never asks past a known
        // end.
        int64_t G = ResampleInputSpan(phase, C, *this) + before;
        if (D >= 0 && G > D - start)
        {
            G = D - start;
        }

        int64_t seekTo = start;
        // If the cache cannot seek to start, the read ends.
        if (m_cache->Seek(seekTo) != start)
        {
            break;
        }
        int64_t fill = G;
        const int64_t I =
            m_cache->FillEx(fill, request.timeout, request.errorHandler.Get(), /*grow*/ true, /*exact*/ true);
        // A fill that brings nothing ends the read; the frames done so far are still reported.
        if (I <= 0)
        {
            break;
        }
        if (I < G)
        {
            D = m_cache->GetEnd();
            if (D >= 0 && start + I >= D)
            {
                // The end turned up in this fill: the next pass computes up to
                // it with the silence after it.
                continue;
            }
            // Short without an end (time-out): only outputs whose windows
            // lie inside what arrived.
            C = std::min(C, ResampleFloorDivide(static_cast<__int128>(L) * (I - F), M));
            // If not even one output fits in what arrived, the read ends.
            if (C < 1)
            {
                break;
            }
        }

        CSidebandList entries;
        // The sideband entries of the G input frames from start are moved to output time and
        // limited to this pass's outputs g to g + C.
        m_cache->CopySidebandTo(entries, G, start);
        entries.Rescale(0, ratio);
        entries.Trim(g, g + C);
        if (request.destination != nullptr)
        {
            request.destination->AddAll(entries);
        }

        // Stepping back by before lets a window that starts before frame 0 still read N frames,
        // the first ones from the padding.
        const uint8_t* input = m_cache->GetFrames(0).data + before * m_cache->bytesPerFrame;
        float* output = reinterpret_cast<float*>(destination.data);
        if (m_doubleCoefficients)
        {
            RunFirDouble(output, input, inputTraits, phase, C, *m_doubleCoefficients);
        }
        else
        {
            RunFirFloat(output, input, inputTraits, phase, C, *m_floatCoefficients);
        }
        destination.Advance(C);
        g += C;
    }

    // Reports the asked frames minus those left between g and h, so an early break yields a short
    // count.
    request.SetResult(0, std::max<int64_t>(request.frames, 0) - (h - g));
    return request.Complete();
}

int64_t CSampleRateConverterExact::DoGetLength()
{
    // A negative end, before the cache has seen one, gives kPositionNone.
    return ResampleLengthToOutput(m_cache->GetEnd(), *this);
}
