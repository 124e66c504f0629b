/*
 * Push-side sample-rate conversion. Each write copies input frames into an input block that keeps
 * the tail later output windows still need. It then counts how many outputs now have complete
 * windows, runs the FIR for them into an output block, and writes them downstream in one or more
 * sub-writes. Input positions are m_nextInput, m_blockStart and m_held, and output positions are
 * m_nextOutput. The first write fixes them, and later writes must continue at m_nextInput. A
 * non-float downstream gets a converter socket in front, and flushing with an argument appends
 * silence to finish the last windows.
 */
#include "CPushSampleRateConverter.h"

#include "CFrameOps.h"
#include "CSoundConverterOutputSocket.h"
#include "ResampleGeometry.h"
#include "ResampleSampleTypes.h"
#include "RunFir.h"
#include "ZonResult.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr int64_t kOutputConverterChunk = 4096;

// Rounds up to a multiple of 16, at least 16: 100 gives 112 and 0 gives 16.
int64_t RoundUpTo16(int64_t frames)
{
    return std::max<int64_t>((frames + 15) & ~int64_t{15}, 16);
}

CSoundTraits PushInputTraits(const CSoundPushSocket* downstream, const CResamplingFilterSpec& spec,
                             uint32_t inputType, int64_t chunkFrames)
{
    if (downstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits();
    }
    // The chunk must hold at least six windows and at least 128 frames: with N = 63 the smallest
    // is 378.
    if (downstream->GetChannels() <= 0 || downstream->GetRate() <= 0 ||
        downstream->GetBytesPerFrame() <= 0 || spec.L < 1 || spec.M < 1 ||
        (inputType != kResampleTypeInt16 && inputType != kResampleTypeFloat) || chunkFrames < int64_t{6} * spec.N ||
        chunkFrames <= 127)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return CSoundTraits();
    }
    // Input rate = output rate x M / L, truncated: 48000 with L = 160 and M = 147 gives 44100.
    const int64_t rate = static_cast<int64_t>(downstream->GetRate()) * spec.M / spec.L;
    return CSoundTraits(inputType, downstream->GetChannels(), static_cast<int32_t>(rate));
}

CSoundPushSocket* FloatDownstreamOf(CSoundPushSocket* downstream)
{
    if (downstream->GetSampleType() == kResampleTypeFloat)
    {
        return downstream;
    }
    // A non-float downstream is fed through a converter socket that takes float frames in chunks
    // of 4096.
    return new CSoundConverterOutputSocket(downstream, kResampleTypeFloat, nullptr, kOutputConverterChunk);
}

int64_t PushChunkFrames(const CSampleRateConverterOptions& options)
{
    // 65536 buffer bytes give a 4096-frame chunk; in the small-chunk mode the chunk is capped at
    // kResampleSmallChunkFrames.
    int64_t chunk = options.bufferBytes / 16;
    if (chunk > kResampleSmallChunkFrames && options.mode == ResampleModeFloatSmallChunk)
    {
        chunk = kResampleSmallChunkFrames;
    }
    return chunk;
}

CResamplingFilterSpec PushSpec(const CSoundPushSocket* downstream, int32_t inputRate, double quality,
                               WindowFunction window)
{
    if (downstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CResamplingFilterSpec();
    }
    // Evaluated in CPushSampleRateConverter's initializer before PushInputTraits, so a null
    // downstream is raised here first.
    return MakeResamplingSpec(inputRate, downstream->GetRate(), quality, window);
}
} // namespace

CPushSampleRateConverterExact::CPushSampleRateConverterExact(CSoundPushSocket* downstream,
                                                             const CResamplingFilterSpec& spec, uint32_t inputType,
                                                             bool useDouble, int64_t chunkFrames, bool flushAtEnd)
    : CSoundPushSocket(PushInputTraits(downstream, spec, inputType, chunkFrames)),
      CSampleRateConverterExactBase(spec, useDouble),
      m_held((spec.N - 1) / 2),
      m_flushAtEnd(flushAtEnd)
{
    m_downstream = FloatDownstreamOf(downstream);
    m_input.Allocate(GetDataTraits(), RoundUpTo16(chunkFrames), true);
    const CSoundTraits outputTraits(kResampleTypeFloat, GetChannels(), downstream->GetRate());
    CDataTraits outputData;
    outputData.bytesPerFrame = outputTraits.GetBytesPerFrame();
    outputData.hostMemory = 1;
    outputData.ops = &GetDefaultFrameOps();
    // Outputs per chunk = floor(L x chunk / M), computed in 128 bits against overflow: 4096 frames
    // with L = 160 and M = 147 give 4458.
    const int64_t outputs = ResampleFloorDivide(static_cast<__int128>(L) * chunkFrames, M);
    m_output.Allocate(outputData, RoundUpTo16(outputs), true);
}

CPushSampleRateConverterExact::~CPushSampleRateConverterExact() = default;

int64_t CPushSampleRateConverterExact::DoWrite(CDataRequest& request)
{
    // A negative frame count is taken as zero.
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    if (frames > 0 && (request.data.data == nullptr || request.data.bytesPerFrame != bytesPerFrame))
    {
        request.SetResult(kSocketErrParameter, -1);
        return request.Complete();
    }
    const int64_t half = (N - 1) / 2;
    if (m_nextInput == kPositionNone)
    {
        // The first write fixes both counters. Its output start is the ceiling of L x position /
        // M: position 147 with L = 160 and M = 147 gives 160.
        if (request.position == kPositionNone)
        {
            m_nextInput = 0;
            m_nextOutput = 0;
        }
        else
        {
            m_nextInput = request.position;
            m_nextOutput =
                ResampleFloorDivide(static_cast<__int128>(L) * request.position + (M - 1), M);
        }
        // The block begins m_held frames before the first input.
        m_blockStart = m_nextInput - m_held;
    }
    else if (request.position != kPositionNone && request.position != m_nextInput)
    {
        // Any write after the first must start exactly at m_nextInput.
        request.SetResult(kSocketErrParameter, -1);
        return request.Complete();
    }

    const CFrameOps& frameOps = m_input.Ops();
    const CSoundTraits& inputTraits = GetSoundTraits();
    const double ratio = static_cast<double>(L) / static_cast<double>(M);
    CFramePointer source = request.data;
    int64_t written = 0;
    bool failed = false;
    while (written < frames && !failed)
    {
        const ResamplePlace place = ResamplePlaceOf(m_nextOutput, *this);
        const int64_t keep = place.frame - half;
        // The window start of the next output lies before the block, so its frames are gone and
        // the pass stops.
        if (keep < m_blockStart)
        {
            break;
        }
        if (keep > m_blockStart + m_held)
        {
            // Outputs so far apart that whole frames fall between two
            // windows: those frames are taken and not kept.
            const int64_t skip = std::min(frames - written, keep - (m_blockStart + m_held));
            source.Advance(skip);
            written += skip;
            m_nextInput += skip;
            m_blockStart = m_nextInput;
            m_held = 0;
            continue;
        }
        const int64_t drop = keep - m_blockStart;
        // room is the block's free space once the frames before keep are dropped: the capacity
        // minus the frames from keep to the end of what is held.
        const int64_t room = m_input.frames - (m_blockStart + m_held - keep);
        const int64_t A = std::min(frames - written, room);
        if (drop > 0)
        {
            // The frames still needed are shifted to the front of the block, so the block always
            // starts at m_blockStart.
            frameOps.Copy(m_input, CFramePointer(m_input).Advanced(drop), m_held - drop);
            m_blockStart += drop;
            m_held -= drop;
        }
        if (A > 0)
        {
            frameOps.Copy(CFramePointer(m_input).Advanced(m_held), source, A);
            source.Advance(A);
            written += A;
        }
        const int64_t previous = m_nextInput;
        m_nextInput += std::max<int64_t>(A, 0);
        m_held += std::max<int64_t>(A, 0);
        // floor(L x (m_nextInput + 1 - (N - half)) / M) counts the outputs whose windows end
        // within the frames taken so far; E is how many of them are still unwritten.
        const __int128 complete = static_cast<__int128>(L) * (m_nextInput + 1 - (N - half));
        int64_t E = ResampleFloorDivide(complete, M) - m_nextOutput;
        // Without new input and without ready outputs, further passes could change nothing.
        if (A <= 0 && E <= 0)
        {
            break;
        }

        CSidebandList entries;
        if (request.destination != nullptr)
        {
            // The sideband entries over the input frames just taken are rescaled by L / M into
            // output time.
            entries = request.destination->Range(previous, m_nextInput);
            entries.Rescale(0, ratio);
        }
        // The output block bounds one downstream write; more outputs go in
        // further writes.
        while (E > 0)
        {
            // One sub-write holds at most the output block's capacity; the rest of E goes in
            // further passes of this inner loop.
            const int64_t e = std::min(E, m_output.frames);
            const ResamplePlace at = ResamplePlaceOf(m_nextOutput, *this);
            // input points at the first frame of the window of the output at m_nextOutput,
            // relative to the block start.
            const uint8_t* input = m_input.data + (at.frame - half - m_blockStart) * m_input.bytesPerFrame;
            float* output = reinterpret_cast<float*>(m_output.data);
            if (m_doubleCoefficients)
            {
                RunFirDouble(output, input, inputTraits, at.phase, e, *m_doubleCoefficients);
            }
            else
            {
                RunFirFloat(output, input, inputTraits, at.phase, e, *m_floatCoefficients);
            }
            CDataRequest sub(request, e, m_nextOutput, CDataRequest::kOwnList);
            sub.data = m_output;
            sub.sideband = std::move(entries);
            // The entries go only with the first sub-write; later sub-writes of the same pass get
            // an empty list.
            entries.Clear();
            const int64_t taken = m_downstream->Write(sub);
            if (taken > 0)
            {
                m_nextOutput += taken;
            }
            request.TakeResult(sub, 0);
            // A failed or short downstream write ends the whole write, but input already copied
            // into the block still counts as written.
            if (sub.Failed() || taken < e)
            {
                failed = true;
                break;
            }
            E -= e;
        }
    }
    // The result is the input frames consumed, not the outputs produced.
    request.SetResult(0, written);
    return request.Complete();
}

int32_t CPushSampleRateConverterExact::DoFlush(void* argument)
{
    // A null argument, such as the pump's final Flush, or a converter that was never written to,
    // pushes nothing.
    if (argument == nullptr || !m_flushAtEnd || m_nextInput == kPositionNone)
    {
        return 0;
    }
    // The silent tail is N - half frames, the same term as the window-complete count above: with N
    // = 63 it is 32 frames, enough to complete the windows of outputs up to the last real frame.
    const int64_t tail = N - (N - 1) / 2;
    CFrameBlockHolder silence;
    silence.block.Allocate(GetDataTraits(), tail, true);
    // The write starts at m_nextInput, so it passes the contiguity check, and its flags ask for
    // failures to be thrown; the flush itself returns 0.
    CDataRequest request(tail, silence.block, m_nextInput,
                         CDataRequest::Nested | CDataRequest::ThrowOnNestedFailure | CDataRequest::ThrowOnNestedShort |
                             CDataRequest::ThrowOnNestedTimeout | CDataRequest::ThrowOnFailure,
                         nullptr, nullptr, CDataRequest::kNoTimeout);
    Write(request);
    return 0;
}

// The spec is designed from the input rate and the downstream's rate. Double coefficients are used
// in the double mode or when the processor has AVX2.
CPushSampleRateConverter::CPushSampleRateConverter(CSoundPushSocket* downstream, int32_t inputRate,
                                                   uint32_t inputType, const CSampleRateConverterOptions& options,
                                                   WindowFunction window)
    : CPushSampleRateConverterExact(downstream, PushSpec(downstream, inputRate, options.quality, window), inputType,
                                    options.mode == ResampleModeDouble || ResampleProcessorHasAvx2(),
                                    PushChunkFrames(options), options.flag)
{
}
