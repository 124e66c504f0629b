#pragma once

// The pull sample-rate converter that the format-adaptation chains put into
// a chain whose reader wants another rate: a thin wrapper that keeps the
// reading position (so readers may read on without giving one, or jump)
// and hands every read to its inner converter, the exact converter or, in
// ResampleModeChunky, the chunky one. Delivers float frames with the
// source's channels at the asked rate. Driven by the thread that reads the
// chain; building one takes the coefficient cache's lock.

#include "CResamplingFilterSpec.h"
#include "CSampleRateConverterOptions.h"
#include "CSoundSocket.h"

#include <cstdint>

class CSampleRateConverter : public CSoundPullSocket
{
public:
    // Converts source to outputRate with the options' filter length and
    // mode. Raises E_POINTER without a source and kSocketErrParameter for a
    // frameless source, a
    // rate that is not positive or a filter that cannot be designed.
    CSampleRateConverter(CSoundPullSocket* source, int32_t outputRate, const CSampleRateConverterOptions& options,
                         WindowFunction window = BlackmanWindow);
    ~CSampleRateConverter() override;

    // A read without a position continues at the wrapper's position; one
    // with a position moves the wrapper there. The position then advances
    // by the frames delivered.
    int64_t DoRead(CDataRequest& request) override;
    // The inner converter's length, plus the latency when the options'
    // flag asked for it.
    int64_t DoGetLength() override;

    CSoundPullSocket* GetInner() const { return m_inner.Get(); }
    int64_t GetPosition() const { return m_position; }
    // Where the next read without a position starts.
    void SetPosition(int64_t position) { m_position = position; }
    // The output frames by which an output's window reaches past its own
    // time: ceil(A x L / M), A = N - 1 - (N - 1) div 2 being the input frames
    // the window takes after the input frame at or before the output. A
    // reader that starts this many frames before 0 never needs input later
    // than the time of the output it reads, so a live source is read as
    // early as at its own rate, for a delay of that many frames.
    int64_t GetLookAheadFrames() const;
    int64_t GetLatency() const { return m_latency; }
    const CResamplingFilterSpec& GetSpec() const { return m_spec; }

private:
    CResamplingFilterSpec m_spec;
    CCountedPtr<CSoundPullSocket> m_inner;
    int64_t m_position = 0;
    int64_t m_latency = 0;
};

// The inner converter for the options: chunk = max(1024, buffer bytes div
// the source's bytes per frame); mode 1 exact with double coefficients, 2
// exact with float, 4 exact with float and a chunk of at most 16384, 5
// chunky, any other exact with double coefficients on an AVX2 processor
// and float elsewhere. Raises kSocketErrParameter for a frameless source.
CCountedPtr<CSoundPullSocket> CreateInnerConverter(CSoundPullSocket* source, const CResamplingFilterSpec& spec,
                                                   const CSampleRateConverterOptions& options);
