#pragma once

// The type-neutral sockets through which blocks of frames move between
// processing stages: a consumer pulls frames out of a pull socket (which
// pulls from the socket before it), a producer pushes frames into a push
// socket (which pushes into the socket after it). A chain is built once and
// then driven by one thread at a time, the thread that reads or writes its
// end; the library owns no threads and takes no locks. Sockets are counted
// objects and hold their neighbours through counted references.

#include "CCountedObject.h"
#include "CDataRequest.h"
#include "CDataTraits.h"

#include <cstdint>

class CDataPumpSocket;
class CDataPumpProgress;
class CDataPushSocket;

class CDataSocket : public CDataTraits, public virtual CCountedObject
{
public:
    // Host memory frames of the given size with the process-wide table.
    explicit CDataSocket(int32_t bytesPerFrame);
    explicit CDataSocket(const CDataTraits& traits);
    ~CDataSocket() override;

    const CDataTraits& GetDataTraits() const { return *this; }

    // Transfer hooks of the forwarding pattern; nothing by default.
    virtual void OnTransferBegin(CDataRequest& request);
    virtual void OnTransferData(CDataRequest& request);
    // Processes the frames of a sub-request; by default every requested
    // frame counts as processed. Returns the frames processed.
    virtual int64_t ProcessFrames(CDataRequest& request);
    virtual void OnTransferEnd(CDataRequest& request, int64_t frames);
    virtual void OnTransferAbort(CDataRequest& request);
};

class CDataPullSocket : public CDataSocket
{
public:
    using CDataSocket::CDataSocket;

    // Clears the request's destination list and serves the request; returns
    // the frames delivered.
    virtual int64_t Read(CDataRequest& request);
    // The stream's length in frames, or kPositionNone while not known.
    virtual int64_t GetLength();
    // A pump from this socket into push (may be null). Never throws: returns
    // 0, or the failure (E_OUTOFMEMORY, a raised code, 0x8007023E) with out
    // left empty.
    virtual int32_t CreatePump(CCountedPtr<CDataPumpSocket>& out, CDataPushSocket* push, int64_t chunkFrames,
                               CDataPumpProgress* progress, bool clearAfterUse);
    // Moves the request's frames from this socket into push through a pump
    // made for this transfer; returns the frames moved.
    virtual int64_t PumpTo(CDataPushSocket* push, CDataRequest& request, int64_t downstreamPosition,
                           int64_t chunkFrames, CDataPumpProgress* progress, bool clearAfterUse);
    // Completes with E_NOTIMPL and done 0 by default.
    virtual int64_t DoRead(CDataRequest& request);
    virtual int64_t DoGetLength();
};

class CDataPushSocket : public CDataSocket
{
public:
    using CDataSocket::CDataSocket;

    // Serves the request; the destination list is not cleared. Returns the
    // frames taken.
    virtual int64_t Write(CDataRequest& request);
    virtual int32_t Flush(void* argument);
    // Completes with E_NOTIMPL and done 0 by default.
    virtual int64_t DoWrite(CDataRequest& request);
    // E_NOTIMPL by default.
    virtual int32_t DoFlush(void* argument);
};

// A pull socket that reads its frames from one upstream socket and lets a
// descendant process them on the way (ProcessFrames and the hooks).
class CDataForwardPullSocket : public CDataPullSocket
{
public:
    CDataForwardPullSocket(const CDataTraits& traits, CDataPullSocket* upstream);
    ~CDataForwardPullSocket() override;

    virtual CCountedPtr<CDataPullSocket>& UpstreamSlot();

    int64_t DoRead(CDataRequest& request) override;
    int64_t DoGetLength() override;

protected:
    CCountedPtr<CDataPullSocket> m_upstream;
};
