/*
 * Implements the chunked converter. The constructor validates the source and spec, sizes a chunky
 * input buffer in whole chunks, and fetches the double coefficient table; the source is read
 * through a float converter socket. Each read maps its position to output-chunk indices and pulls
 * each input chunk, whose N preceding frames must be readable. It filters one whole output chunk
 * at a time: straight into the caller's memory when the chunk lies entirely inside the request,
 * through a temporary block otherwise. Each chunk's sideband entries are rescaled to output time
 * and, for partial chunks, trimmed to the delivered range.
 */
#include "CSampleRateConverterChunky.h"

#include "CCoefficientsCache.h"
#include "CFrameOps.h"
#include "CSampleRateConverterExact.h"
#include "CSoundConverterInputSocket.h"
#include "ResampleGeometry.h"
#include "ResampleSampleTypes.h"
#include "ZonResult.h"

#include <algorithm>

namespace
{
constexpr int64_t kChunkyInputConverterChunk = 4096;

// Runs as the base initialiser, so the spec and the chunk size are checked before any member is
// built.
CSoundTraits ChunkyTraits(const CSoundPullSocket* source, const CResamplingFilterSpec& spec)
{
    if (source == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits();
    }
    if (source->GetBytesPerFrame() <= 0 || source->GetChannels() <= 0 ||
        source->GetRate() <= 0 || !spec.IsDesignable())
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return CSoundTraits();
    }
    const int64_t chunk = ResampleChunkyChunkFrames(spec);
    // Refuses chunks above kMaxChunkFrames (2^22 input frames), which arise from a ratio with a
    // large L x M.
    if (chunk > CSampleRateConverterChunky::kMaxChunkFrames)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
    }
    return CSoundTraits(kResampleTypeFloat, source->GetChannels(), ResampleOutputRate(source->GetRate(), spec));
}
} // namespace

int64_t ResampleChunkyChunkFrames(const CResamplingFilterSpec& spec)
{
    const int64_t LM = static_cast<int64_t>(spec.L) * spec.M;
    if (LM <= 0)
    {
        return 0;
    }
    // With L x M = 6 and N = 48: 49 % 6 = 1, so 6 - 1 + 49 = 54. With L x M = 23520 and N = 48:
    // 23520 - 49 + 49 = 23520. With L x M = 1, N + 1 is itself a multiple, so the result is 50.
    return LM - ((static_cast<int64_t>(spec.N) + 1) % LM) + spec.N + 1;
}

CSampleRateConverterChunky::CSampleRateConverterChunky(CSoundPullSocket* source, const CResamplingFilterSpec& spec,
                                                       int32_t bufferBytes, bool primeNow)
    : CSoundPullSocket(ChunkyTraits(source, spec)),
      CResamplingFilterSpec(spec),
      m_LN(static_cast<int64_t>(spec.L) * spec.N),
      m_LM(static_cast<int64_t>(spec.L) * spec.M),
      m_chunk(ResampleChunkyChunkFrames(spec)),
      m_outputChunk((m_chunk / spec.M) * spec.L)
{
    // Frames are counted as float samples, 4 bytes per channel, because the input arrives through
    // a float converter socket.
    const uint64_t frameBytes = static_cast<uint64_t>(source->GetChannels()) * 4u;
    // For example, 1 MiB of stereo floats (8-byte frames) with 23520-frame chunks gives 131072 /
    // 23520 = 5 chunks; fewer than 3 is raised to 3.
    int64_t n = static_cast<int64_t>((static_cast<uint32_t>(bufferBytes) / frameBytes)) / m_chunk;
    n = std::max<int64_t>(3, n);
    const int64_t length = source->GetLength();
    if (length >= 0)
    {
        // For a known length, chunks lying wholly past the end are dropped: a length of 30000 with
        // 23520-frame chunks leaves n = 2. At least 1 chunk is kept.
        while (n > 1 && (n - 1) * m_chunk > length)
        {
            --n;
        }
    }
    // The coefficients come from the shared cache as rows of N doubles, one row per phase 0 to L -
    // 1.
    m_table = CoefficientsCacheGet<double>(spec);
    CCountedPtr<CSoundPullSocket> converter(new CSoundConverterInputSocket(source, kResampleTypeFloat, nullptr,
                                                                           kChunkyInputConverterChunk));
    m_inputBuffer = new CSoundChunkyInputBuffer(converter.Get(), static_cast<int32_t>(n), m_chunk, primeNow);
}

CSampleRateConverterChunky::~CSampleRateConverterChunky() = default;

void CSampleRateConverterChunky::FilterChunk(float* output, int64_t frames, const float* input) const
{
    const int32_t channels = GetChannels();
    const double* table = m_table->GetTable();
    // A chunk starts at phase 0, so its output k sits at input frame floor(k x M / L) with row (k
    // x M) mod L. For example, L = 2, M = 1 and k = 3 give frame 1, row 1.
    for (int64_t k = 0; k < frames; ++k)
    {
        const __int128 product = static_cast<__int128>(k) * M;
        const int64_t frame = ResampleFloorDivide(product, L);
        const int64_t row = static_cast<int64_t>(product - static_cast<__int128>(frame) * L);
        const double* coefficients = table + row * N;
        // The window starts N frames before that frame, reaching back into the previous chunk held
        // in front of input.
        const float* x = input + (frame - N) * channels;
        for (int32_t ch = 0; ch < channels; ++ch)
        {
            double sum = 0.0;
            for (int32_t j = 0; j < N; ++j)
            {
                sum += static_cast<double>(x[static_cast<int64_t>(j) * channels + ch]) * coefficients[j];
            }
            float value;
            // Out-of-range sums are clamped rather than converted, so the output never leaves [-1,
            // 1].
            if (sum >= 1.0)
            {
                value = 1.0f;
            }
            else if (sum < -1.0)
            {
                value = -1.0f;
            }
            else
            {
                value = static_cast<float>(sum);
            }
            output[k * channels + ch] = value;
        }
    }
}

int64_t CSampleRateConverterChunky::DoRead(CDataRequest& request)
{
    // The converter keeps no position, so one is required. A request for frames also needs memory
    // with this converter's frame size.
    if (request.position == kPositionNone ||
        (request.frames > 0 && (request.data.data == nullptr || request.data.bytesPerFrame != bytesPerFrame)))
    {
        request.SetResult(kSocketErrParameter, -1);
        return request.Complete();
    }
    const int64_t a = request.position;
    int64_t f = std::max<int64_t>(request.frames, 0);
    // Output chunk c covers output frames c x m_outputChunk up to the next multiple. Floor
    // division puts negative positions into chunks below 0; for example, position 30000 with
    // 25600-frame output chunks gives c = 1.
    int64_t c = ResampleFloorDivide(a, m_outputChunk);
    int64_t produced = 0;
    const double ratio = static_cast<double>(L) / static_cast<double>(M);
    const CFrameOps& frameOps = request.data.Ops();
    CFrameBlockHolder temporaryHolder;
    CFrameBlock& temporary = temporaryHolder.block;
    temporary.Allocate(GetDataTraits(), 0, false);

    while (produced < f)
    {
        CSidebandList entries;
        const CFramePointer chunk = m_inputBuffer->GetChunk(c, &entries);
        // When the buffer yields no chunk, the read ends with what has been produced so far.
        if (chunk.data == nullptr)
        {
            break;
        }
        entries.Rescale(0, ratio);
        // The length is checked after each fetch, because a fetch may reveal the input's end; f is
        // shortened so nothing past the end is delivered.
        const int64_t length = GetLength();
        if (length >= 0 && length - a < f)
        {
            f = std::max<int64_t>(0, length - a);
        }
        if (produced >= f)
        {
            break;
        }
        const int64_t m = c * m_outputChunk;
        const int64_t chunkEnd = m + m_outputChunk;
        const float* input = reinterpret_cast<const float*>(chunk.data);
        // A chunk lying entirely inside the request is filtered in place. A chunk straddling
        // either edge is filtered whole into the temporary block, and only the overlap is copied.
        if (m >= a && chunkEnd <= a + f)
        {
            FilterChunk(reinterpret_cast<float*>(request.data.Advanced(m - a).data), m_outputChunk, input);
            produced += m_outputChunk;
        }
        else
        {
            const int64_t from = std::max(a, m);
            const int64_t to = std::min(a + f, chunkEnd);
            if (from >= to)
            {
                // An empty overlap, as after the length has shortened f, ends the read.
                break;
            }
            const int32_t resized = temporary.Resize(m_outputChunk, false, nullptr, false);
            if (resized != 0)
            {
                request.SetResult(resized, -1);
                break;
            }
            FilterChunk(reinterpret_cast<float*>(temporary.data), m_outputChunk, input);
            frameOps.Copy(request.data.Advanced(from - a), CFramePointer(temporary).Advanced(from - m), to - from);
            produced += to - from;
            // For partial chunks, sideband entries outside the copied range are dropped.
            entries.Trim(from, to);
        }
        if (request.destination != nullptr)
        {
            request.destination->AddAll(entries);
        }
        c += 1;
    }
    // Reports at most f frames.
    request.SetResult(0, std::min(produced, f));
    return request.Complete();
}

int64_t CSampleRateConverterChunky::DoGetLength()
{
    // Follows the input buffer's length; an unknown length stays kPositionNone.
    return ResampleLengthToOutput(m_inputBuffer->GetLength(), *this);
}
