#pragma once

// The exact pull sample-rate converter: every output frame is computed at
// exactly its own input time (output k at k x M / L, its N-frame window
// centred there), from int16 or float input, as float frames. It keeps no
// position of its own: each read says where it starts, and a caching buffer
// over the input slides to the frames that read needs (refilled from the
// source on a jump). Frames before the input's first frame read as silence,
// and so do the frames after its end once the end is known; the converter
// delivers output while an output's window starts before the end, then
// completes short. Driven by the thread that reads the chain; the
// coefficient cache is used only by the constructor.

#include "CDataCachingBuffer.h"
#include "CSampleRateConverterExactBase.h"
#include "CSoundSocket.h"

#include <cstdint>
#include <memory>

class CSampleRateConverterExact : public CSoundPullSocket, public CSampleRateConverterExactBase
{
public:
    // Reads source (any sample type; other types than int16 and float are
    // converted to float on the way) through a caching buffer of
    // chunkFrames frames with N frames of silence before and after. Raises
    // kSocketErrParameter for a frameless source (E_POINTER without one), a
    // source rate that is not positive or a spec that cannot be designed.
    CSampleRateConverterExact(CSoundPullSocket* source, const CResamplingFilterSpec& spec, bool useDouble,
                              int64_t chunkFrames);
    ~CSampleRateConverterExact() override;

    // Serves a request at its position; a request without one, or with
    // frames of another size or no memory, is refused with
    // kSocketErrParameter.
    int64_t DoRead(CDataRequest& request) override;
    // The output frames that lie at input times before the input's end
    // (ceil(end x L / M)), or kPositionNone while the end is not known.
    int64_t DoGetLength() override;

    // The most output frames one pass computes.
    int64_t GetMaxOutputPerPass() const;
    const CDataCachingBuffer& GetCachingBuffer() const { return *m_cache; }
    CSoundPullSocket* GetInput() const { return m_input.Get(); }

private:
    CCountedPtr<CSoundPullSocket> m_input;
    std::unique_ptr<CDataCachingBuffer> m_cache;
};

// ceil(inputFrames x L / M) for a known length; kPositionNone stays.
int64_t ResampleLengthToOutput(int64_t inputFrames, const CResamplingFilterSpec& spec);
