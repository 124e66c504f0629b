#pragma once

// Connects the pull world to the push world: reads chunks from a pull socket
// and writes them into a push socket until a request is satisfied or the
// stream ends. Runs on the thread that calls Run (or PumpTo); one staging
// block per run, nothing else is allocated.

#include "CDataPumpObserver.h"
#include "CDataPumpProgress.h"
#include "CDataSocket.h"
#include "CFrameBlock.h"

#include <cstdint>

class CDataPumpSocket : public CDataSocket
{
public:
    // Raises E_POINTER without an upstream, kSocketErrParameter when the
    // downstream's traits are incompatible with the upstream's or the chunk
    // is not positive.
    CDataPumpSocket(CDataPullSocket* upstream, CDataPushSocket* downstream, int64_t chunkFrames,
                    CDataPumpProgress* progress, bool clearAfterUse);
    ~CDataPumpSocket() override;

    // Moves the request's frames (all of the stream when its frame count is
    // negative); the downstream position is where the first frame is
    // written (kPositionInherit: at the read position). Returns the frames
    // moved.
    virtual int64_t Run(CDataRequest& request, int64_t downstreamPosition);
    // A per-run context handed to ProcessChunk; none by default.
    virtual void CreateContext(CCountedPtr<CCountedObject>& out, CDataRequest& request);
    // Hook on each chunk read before it is written; 0 by default, a negative
    // status stops the pump with that failure.
    virtual int32_t ProcessChunk(CCountedObject* context, CFrameBlock& chunk, int64_t frames);
    virtual int64_t DoRun(CDataRequest& request, int64_t& downstreamPosition, CDataPumpObserver* observer);

    CDataPullSocket* GetUpstream() const { return m_upstream.Get(); }
    CDataPushSocket* GetDownstream() const { return m_downstream.Get(); }
    int64_t GetChunkFrames() const { return m_chunkFrames; }

private:
    CCountedPtr<CDataPullSocket> m_upstream;
    CCountedPtr<CDataPushSocket> m_downstream;
    int64_t m_chunkFrames;
    CDataPumpProgress* m_progress;
    bool m_clearAfterUse;
};
