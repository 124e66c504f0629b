/*
 * Sink push socket: each write reports all its frames done, and each flush succeeds with nothing
 * to do.
 */
#include "CSoundTossSocket.h"

CSoundTossSocket::CSoundTossSocket(const CSoundTraits& traits) : CSoundPushSocket(traits) {}

CSoundTossSocket::~CSoundTossSocket() = default;

int64_t CSoundTossSocket::DoWrite(CDataRequest& request)
{
    request.SetResult(0, request.frames);
    return request.Complete();
}

int32_t CSoundTossSocket::DoFlush(void*)
{
    return 0;
}
