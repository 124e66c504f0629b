#pragma once

// The push sample-rate converter: accepts int16 or float frames at one rate
// and writes float frames at its downstream's rate, with the same filter
// and geometry as the pull converters (output k at input time k x M / L,
// its N-frame window centred there). The frames later windows still need
// stay in an input block between writes; each pass hands the outputs whose
// windows are complete to the downstream in one write (several when they do
// not fit the output block). Accepts only contiguous writes after the
// first; Flush(true) pushes out the outputs of the last N/2 frames when the
// options asked for it. Driven by one producer thread at a time; the
// coefficient cache is used only by the constructor.

#include "CFrameBlock.h"
#include "CSampleRateConverterExactBase.h"
#include "CSampleRateConverterOptions.h"
#include "CSoundSocket.h"

#include <cstdint>

class CPushSampleRateConverterExact : public CSoundPushSocket, public CSampleRateConverterExactBase
{
public:
    // Input traits (inputType, the downstream's channels, downstream rate x
    // M / L). A downstream that does not take float frames gets a converter
    // socket in front. Raises E_POINTER without a downstream and
    // kSocketErrParameter for a downstream without channels or rate, an
    // input type other than int16 (2) or float (6), a chunk below 6 x N
    // or below 128 frames, or a spec that cannot be designed.
    CPushSampleRateConverterExact(CSoundPushSocket* downstream, const CResamplingFilterSpec& spec,
                                  uint32_t inputType, bool useDouble, int64_t chunkFrames, bool flushAtEnd);
    ~CPushSampleRateConverterExact() override;

    // A write at another position than the expected one is refused with
    // kSocketErrParameter and consumes nothing; so is one whose frames have
    // another size or no memory.
    int64_t DoWrite(CDataRequest& request) override;
    // With a non-null argument and the flush flag set, writes N - (N - 1)
    // div 2 silent frames so that the outputs up to the last real frame
    // reach the downstream. Returns 0.
    int32_t DoFlush(void* argument) override;

    int64_t GetInputCapacity() const { return m_input.frames; }
    int64_t GetOutputCapacity() const { return m_output.frames; }
    int64_t GetHeld() const { return m_held; }
    int64_t GetBlockStart() const { return m_blockStart; }
    int64_t GetNextInput() const { return m_nextInput; }
    int64_t GetNextOutput() const { return m_nextOutput; }
    CSoundPushSocket* GetDownstream() const { return m_downstream.Get(); }

private:
    CCountedPtr<CSoundPushSocket> m_downstream;
    CFrameBlockHolder m_inputHolder;
    CFrameBlock& m_input = m_inputHolder.block;
    CFrameBlockHolder m_outputHolder;
    CFrameBlock& m_output = m_outputHolder.block;
    int64_t m_held;
    int64_t m_blockStart = kPositionNone;
    int64_t m_nextInput = kPositionNone;
    int64_t m_nextOutput = kPositionNone;
    bool m_flushAtEnd;
};

class CPushSampleRateConverter : public CPushSampleRateConverterExact
{
public:
    // chunk = buffer bytes div 16 (at most 16384 in
    // ResampleModeFloatSmallChunk); double coefficients in ResampleModeDouble
    // or on an AVX2 processor; N from the quality; L and M from the input
    // rate and the downstream's rate.
    CPushSampleRateConverter(CSoundPushSocket* downstream, int32_t inputRate, uint32_t inputType,
                             const CSampleRateConverterOptions& options, WindowFunction window = BlackmanWindow);
};
