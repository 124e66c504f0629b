#pragma once

// Pull socket that averages the channels of its upstream into one channel
// (MixdownFrames). The upstream delivers int16 or float frames (the chains
// convert it first); every upstream read goes through the socket's buffer,
// whose length bounds one read. Used by the thread driving its chain.

#include "CSoundBuffer.h"
#include "CSoundSocket.h"

#include <cstdint>

class CSoundMixdownSocket : public CSoundPullSocket
{
public:
    // traits: {the upstream's sample type, 1, the upstream's rate}. Takes a
    // reference to the upstream and to the buffer. Raises E_POINTER without
    // either, kSocketErrParameter when the traits are not one channel of
    // the upstream's type and rate, the type is neither int16 nor float, or
    // the buffer has no frames or frames of another size than the
    // upstream's.
    CSoundMixdownSocket(const CSoundTraits& traits, CSoundPullSocket* upstream, CSoundBuffer* buffer);
    ~CSoundMixdownSocket() override;

    int64_t DoRead(CDataRequest& request) override;
    // The upstream's length.
    int64_t DoGetLength() override;

    CSoundPullSocket* GetUpstream() const { return m_upstream.Get(); }
    CSoundBuffer* GetBuffer() const { return m_buffer.Get(); }

private:
    CCountedPtr<CSoundPullSocket> m_upstream;
    CCountedPtr<CSoundBuffer> m_buffer;
};

// Push socket that averages the channels of what is written into it into
// one channel and writes that into its downstream, through its one-channel
// buffer, whose length bounds one downstream write.
class CSoundPushMixdownSocket : public CSoundPushSocket
{
public:
    // traits: {the downstream's sample type, the producer's channels, the
    // downstream's rate}. Raises E_POINTER without downstream or buffer,
    // kSocketErrParameter when the downstream is not one channel of the
    // traits' type and rate, the type is neither int16 nor float, or the
    // buffer has no frames or frames of another size than the
    // downstream's.
    CSoundPushMixdownSocket(const CSoundTraits& traits, CSoundPushSocket* downstream, CSoundBuffer* buffer);
    ~CSoundPushMixdownSocket() override;

    int64_t DoWrite(CDataRequest& request) override;
    // The downstream's Flush; returns 0.
    int32_t DoFlush(void* argument) override;

    CSoundPushSocket* GetDownstream() const { return m_downstream.Get(); }
    CSoundBuffer* GetBuffer() const { return m_buffer.Get(); }
    int64_t GetPosition() const { return m_position; }

private:
    CCountedPtr<CSoundPushSocket> m_downstream;
    CCountedPtr<CSoundBuffer> m_buffer;
    int64_t m_position = 0;
};
