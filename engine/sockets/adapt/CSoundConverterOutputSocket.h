#pragma once

// A push socket that accepts frames in its own sample type and writes them
// into its downstream in the downstream's type, chunk by chunk, with the
// sample converters (CSampleFunnel), optionally through a per-sample filter.
// With equal types and no filter it passes writes through untouched. Used
// by the thread driving its chain.

#include "CFrameBlock.h"
#include "CSampleFunnel.h"
#include "CSoundForwardSockets.h"

#include <cstdint>
#include <memory>

// Push side: accepts frames in its own sample type and writes them into the
// downstream in the downstream's type.
class CSoundConverterOutputSocket : public CSoundForwardPushSocket
{
public:
    // Input traits: sampleType with the downstream's channels and rate.
    // Raises as the input socket does.
    CSoundConverterOutputSocket(CSoundPushSocket* downstream, uint32_t sampleType, CSampleFunnel::Filter* filter,
                                int64_t chunkFrames);
    ~CSoundConverterOutputSocket() override;

    int64_t DoWrite(CDataRequest& request) override;
    // Accepts only a downstream with the socket's channels and rate, then
    // builds the converter for it.
    bool SetDownstream(CSoundPushSocket* downstream) override;

    CSampleFunnel* GetConverter() const { return m_converter.get(); }
    int64_t GetChunkFrames() const { return m_chunk; }
    // The stream position of the next frame written.
    int64_t GetWritePosition() const { return m_writePosition; }

private:
    void BuildConverter();

    CCountedPtr<CSampleFunnel::Filter> m_filter;
    std::unique_ptr<CSampleFunnel> m_converter;
    CFrameBlockHolder m_stagingHolder;
    CFrameBlock& m_staging = m_stagingHolder.block;
    int64_t m_writePosition = 0;
    int64_t m_chunk;
};
