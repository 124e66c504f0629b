/*
 * Shared behaviour of the sound pull and push sockets. Each keeps its data socket's bytesPerFrame
 * in step with the sound traits whenever the type or channel count changes. The pull side also
 * builds sound pumps into a push socket. CreatePump and SoundPumpTo both go through
 * CreateSoundPump, which reports failure only as an empty pointer, and they turn that into
 * kSocketErrState.
 */
#include "CSoundSocket.h"

#include "CSoundPumpSocket.h"

#include <new>

CSoundPullSocket::CSoundPullSocket(const CSoundTraits& traits)
    : CDataPullSocket(traits.GetBytesPerFrame()), CSoundTraits(traits)
{
}

CSoundPullSocket::~CSoundPullSocket() = default;

uint32_t CSoundPullSocket::SetSampleType(const uint32_t& type)
{
    CSoundTraits::SetSampleType(type);
    // The traits setter only stores the type, so the frame size is recomputed here to follow it.
    bytesPerFrame = GetBytesPerFrame();
    return sampleType;
}

void CSoundPullSocket::SetChannels(int32_t channelCount)
{
    CSoundTraits::SetChannels(channelCount);
    bytesPerFrame = GetBytesPerFrame();
}

int32_t CSoundPullSocket::CreatePump(CCountedPtr<CDataPumpSocket>& out, CDataPushSocket* push, int64_t chunkFrames,
                                     CDataPumpProgress* progress, bool)
{
    CCountedPtr<CSoundPumpSocket> pump;
    // dynamic_cast gives null for a push socket that is not a sound socket, and the pump is then
    // made without a downstream.
    CreateSoundPump(pump, dynamic_cast<CSoundPushSocket*>(push), DefaultSoundPumpOptions(), chunkFrames, progress);
    out = pump;
    return pump ? 0 : kSocketErrState;
}

void CSoundPullSocket::CreateSoundPump(CCountedPtr<CSoundPumpSocket>& out, CSoundPushSocket* push,
                                       const CSampleRateConverterOptions& options, int64_t chunkFrames,
                                       CDataPumpProgress* progress)
{
    out.Release();
    try
    {
        // The nothrow new yields null when memory runs out; a throwing constructor is caught
        // below.
        CSoundPumpSocket* pump = new (std::nothrow) CSoundPumpSocket(this, push, options, chunkFrames, progress);
        out = pump;
    }
    catch (...)
    {
        // The caller sees only the missing pump.
    }
}

int64_t CSoundPullSocket::SoundPumpTo(CSoundPushSocket* push, CDataRequest& request, int64_t downstreamPosition,
                                      const CSampleRateConverterOptions& options, int64_t chunkFrames,
                                      CDataPumpProgress* progress)
{
    CCountedPtr<CSoundPumpSocket> pump;
    CreateSoundPump(pump, push, options, chunkFrames, progress);
    if (!pump)
    {
        // The request is still completed, carrying kSocketErrState, and Complete's value is
        // returned.
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    return pump->Run(request, downstreamPosition);
}

bool CSoundPullSocket::SetUpstream(CSoundPullSocket*)
{
    // The base socket has no upstream to replace.
    return false;
}

CSoundPushSocket::CSoundPushSocket(const CSoundTraits& traits)
    : CDataPushSocket(traits.GetBytesPerFrame()), CSoundTraits(traits)
{
}

CSoundPushSocket::~CSoundPushSocket() = default;

uint32_t CSoundPushSocket::SetSampleType(const uint32_t& type)
{
    CSoundTraits::SetSampleType(type);
    bytesPerFrame = GetBytesPerFrame();
    return sampleType;
}

void CSoundPushSocket::SetChannels(int32_t channelCount)
{
    CSoundTraits::SetChannels(channelCount);
    bytesPerFrame = GetBytesPerFrame();
}

bool CSoundPushSocket::SetDownstream(CSoundPushSocket*)
{
    return false;
}
