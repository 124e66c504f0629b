#pragma once

// A pull socket that changes the sample type of the frames it reads from its
// upstream, chunk by chunk, with the sample converters (CSampleFunnel), and
// optionally passes every sample through a per-sample filter. With equal
// types and no filter it passes reads through untouched. Used by the thread
// driving its chain.

#include "CFrameBlock.h"
#include "CSampleFunnel.h"
#include "CSoundForwardSockets.h"

#include <cstdint>
#include <memory>

// Pull side: delivers the upstream's frames in its own sample type.
class CSoundConverterInputSocket : public CSoundForwardPullSocket
{
public:
    // Output traits: sampleType with the upstream's channels and rate. Takes
    // a reference to the upstream and to the filter (may be null). Raises
    // E_POINTER without an upstream, kSocketErrParameter for a chunk below 1
    // or a pair of types that no converter serves, E_OUTOFMEMORY.
    CSoundConverterInputSocket(CSoundPullSocket* upstream, uint32_t sampleType, CSampleFunnel::Filter* filter,
                               int64_t chunkFrames);
    ~CSoundConverterInputSocket() override;

    int64_t DoRead(CDataRequest& request) override;
    // Accepts only an upstream with the socket's channels and rate, then
    // builds the converter for it.
    bool SetUpstream(CSoundPullSocket* upstream) override;

    // Null when frames pass through unconverted.
    CSampleFunnel* GetConverter() const { return m_converter.get(); }
    // Whether a read of this socket is a read of upstream itself: the frames
    // pass through untouched (no conversion, no filter).
    bool PassesThrough(const CSoundPullSocket* upstream) const
    {
        return upstream && m_upstream.Get() == upstream && !m_converter && !m_filter &&
               upstream->GetSampleType() == GetSampleType();
    }
    int64_t GetChunkFrames() const { return m_chunk; }

private:
    void BuildConverter();

    CCountedPtr<CSampleFunnel::Filter> m_filter;
    std::unique_ptr<CSampleFunnel> m_converter;
    CFrameBlockHolder m_stagingHolder;
    CFrameBlock& m_staging = m_stagingHolder.block;
    int64_t m_chunk;
};
