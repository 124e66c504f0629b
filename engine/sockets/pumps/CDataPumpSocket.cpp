/*
 * Pumps frames from a pull socket into an optional push socket, in cycles of at most the chunk
 * size, through one staging block per run. DoRun is the loop. It settles the total from the
 * request and the upstream length, then each cycle reads into the staging block with a
 * sub-request, passes the chunk through the ProcessChunk hook and the observer, writes it
 * downstream and advances the positions by the frames written. Run is DoRun without an observer.
 * Without a downstream the frames are only read, and the loop stops on the first failure or short
 * cycle.
 */
#include "CDataPumpSocket.h"

#include "CFrameOps.h"
#include "ZonResult.h"

#include <algorithm>

namespace
{
// Runs inside the base-class initializer, so a null upstream is raised before the base is built;
// the empty traits are returned only if the raise comes back.
CDataTraits PumpedDataTraitsOf(const CDataPullSocket* upstream)
{
    if (upstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CDataTraits{};
    }
    return upstream->GetDataTraits();
}

// kPositionNone marks an unpositioned stream; adding frames to it would turn the marker into a
// false position.
void AddUnlessNone(int64_t& position, int64_t frames)
{
    if (position != kPositionNone)
    {
        position += frames;
    }
}
} // namespace

CDataPumpSocket::CDataPumpSocket(CDataPullSocket* upstream, CDataPushSocket* downstream, int64_t chunkFrames,
                                 CDataPumpProgress* progress, bool clearAfterUse)
    : CDataSocket(PumpedDataTraitsOf(upstream)),
      m_upstream(upstream),
      m_downstream(downstream),
      m_chunkFrames(chunkFrames),
      m_progress(progress),
      m_clearAfterUse(clearAfterUse)
{
    // A null downstream skips this check; the pump then only reads.
    if (downstream != nullptr && !downstream->GetDataTraits().IsCompatible(GetDataTraits()))
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
    }
    // A cycle of no frames would never end the loop.
    if (chunkFrames < 1)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
    }
}

CDataPumpSocket::~CDataPumpSocket() = default;

int64_t CDataPumpSocket::Run(CDataRequest& request, int64_t downstreamPosition)
{
    // DoRun advances its position argument, so it works on this local copy.
    int64_t position = downstreamPosition;
    return DoRun(request, position, nullptr);
}

void CDataPumpSocket::CreateContext(CCountedPtr<CCountedObject>& out, CDataRequest&)
{
    // No context, so ProcessChunk receives null unless a subclass overrides this.
    out.Release();
}

int32_t CDataPumpSocket::ProcessChunk(CCountedObject*, CFrameBlock&, int64_t)
{
    return 0;
}

int64_t CDataPumpSocket::DoRun(CDataRequest& request, int64_t& downstreamPosition, CDataPumpObserver* observer)
{
    if (!m_upstream || m_chunkFrames < 1)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    const int64_t length = m_upstream->GetLength();
    // A negative frame count means the whole upstream. With a known length and a real start, the
    // total is cut to the frames left. Example: length 1000 at position 400 gives 600; at position
    // 1200 it gives -200, clamped to 0.
    int64_t total = request.frames;
    if (total < 0)
    {
        total = length;
    }
    if (total >= 1 && length >= 1 && request.position >= 0)
    {
        total = std::min(total, length - request.position);
        if (total <= 0)
        {
            total = 0;
        }
    }
    // Nothing to move: the run completes at once without reading, allocating or flushing.
    if (total == 0)
    {
        request.SetResult(0, -1);
        return request.Complete();
    }
    // Inherited positions start at 0 on a stream of known length, and are unpositioned when the
    // length is negative.
    if (request.position == kPositionInherit)
    {
        request.position = length < 0 ? kPositionNone : 0;
    }
    if (downstreamPosition == kPositionInherit)
    {
        downstreamPosition = length < 0 ? kPositionNone : 0;
    }

    // A small total shrinks the staging block: total 300 with chunk 1024 allocates 300 frames. A
    // negative total or one of at least a chunk uses the chunk size.
    const int64_t cycle = (total > 0 && total < m_chunkFrames) ? total : m_chunkFrames;
    CFrameBlockHolder staging;
    staging.block.Allocate(GetDataTraits(), cycle, false);
    CCountedPtr<CCountedObject> context;
    CreateContext(context, request);

    // Sub-requests carry the caller's flags without the throw bits and Nested; the write adds
    // Nested back below.
    const int32_t subFlags = request.flags & ~(CDataRequest::kThrowBits | CDataRequest::Nested);
    int64_t moved = 0;
    // A negative total runs until a short cycle or a failure.
    while (total < 0 || moved < total)
    {
        if (m_progress != nullptr)
        {
            m_progress->OnCycleBegin();
        }
        // Only the last cycle is shorter: total 2500 with cycle 1024 asks for 1024, 1024, then
        // 452.
        const int64_t wanted = total > 0 ? std::min(cycle, total - moved) : cycle;
        if (request.destination != nullptr)
        {
            request.destination->Clear();
        }
        CDataRequest read(wanted, staging.block, request.position, subFlags, request.destination,
                          request.errorHandler.Get(), request.timeout);
        if (observer != nullptr)
        {
            observer->BeforeRead(read);
            // A failure the observer puts in the read stops the run before any read is made.
            if (read.Failed())
            {
                request.SetResult(read.status, -1);
                break;
            }
        }
        const int64_t got = m_upstream->Read(read);
        if (observer != nullptr)
        {
            observer->AfterRead(read);
        }
        // cycleMoved is the count the end-of-stream test uses: the frames read without a
        // downstream, the frames written with one.
        int64_t cycleMoved = got;
        // Without a downstream, or when nothing was read, the frames read count as moved and no
        // write is made.
        if (!m_downstream || got < 1)
        {
            moved += got;
            AddUnlessNone(request.position, got);
            if (m_progress != nullptr)
            {
                int64_t count = got;
                m_progress->OnFramesMoved(count);
            }
        }
        else
        {
            // The hook sees the chunk after the read and before the write; a negative status ends
            // the run and nothing is written.
            const int32_t chunkStatus = ProcessChunk(context.Get(), staging.block, got);
            if (chunkStatus < 0)
            {
                request.SetResult(chunkStatus, -1);
                break;
            }
            CDataRequest write(got, staging.block,
                               downstreamPosition == kPositionInherit ? read.position : downstreamPosition,
                               subFlags | CDataRequest::Nested, request.destination, request.errorHandler.Get(),
                               request.timeout);
            // Mode 3 passes on to the write with a mode socket, which is the request's own or else
            // the upstream.
            if (request.mode == 3)
            {
                write.mode = 3;
                write.modeSocket = request.modeSocket != nullptr ? request.modeSocket
                                                                 : static_cast<void*>(m_upstream.Get());
            }
            if (observer != nullptr)
            {
                int64_t frames = got;
                observer->ProcessChunk(frames, write);
                if (write.Failed())
                {
                    request.SetResult(write.status, -1);
                    break;
                }
            }
            const int64_t written = m_downstream->Write(write);
            cycleMoved = written;
            moved += written;
            // Both positions advance by the frames written, not the frames read. A short write
            // also ends the loop through cycleMoved.
            AddUnlessNone(request.position, written);
            AddUnlessNone(downstreamPosition, written);
            if (m_progress != nullptr)
            {
                int64_t count = written;
                m_progress->OnFramesMoved(count);
            }
            if (request.IsPending() || write.Failed())
            {
                // This carries a failed write's status into request.status, so the check below
                // stops the loop.
                request.TakeResult(write, moved);
            }
            if (request.status != 0)
            {
                break;
            }
        }
        // Only the frames this cycle read are zeroed.
        if (m_clearAfterUse && got > 0)
        {
            staging.block.Ops().Zero(staging.block, got);
        }
        if (request.IsPending() || read.Failed())
        {
            request.TakeResult(read, moved);
        }
        if (observer != nullptr)
        {
            observer->EndCycle(read, cycleMoved);
        }
        // A cycle that moved fewer frames than wanted means the stream ended or the downstream
        // took less, so the run stops.
        if (request.status != 0 || cycleMoved < wanted)
        {
            break;
        }
    }
    if (m_downstream)
    {
        // One flush per run, with a null argument; CPushSampleRateConverterExact treats a null
        // argument as no end-of-stream tail.
        m_downstream->Flush(nullptr);
    }
    request.SetResult(0, moved);
    return request.Complete();
}
