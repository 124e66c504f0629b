// Format-adaptation builders of the sound sockets, in the form the socket
// core needs on its own: a wanted or offered format that equals the
// socket's needs no socket in between, a channel count that ConvertTo and
// ConvertFrom cannot change and a mono socket asked for two channels are
// refused (kSocketErrParameter), and a push change between two channel
// counts that no socket supports discards the frames (toss socket). The
// conversions that need the converter, selector, mixdown and resampling
// sockets raise E_NOTIMPL here.

#include "CSoundSocket.h"
#include "CSoundTossSocket.h"
#include "ZonResult.h"

namespace
{
bool SameTypeAndRate(const CSoundTraits& a, const CSoundTraits& b)
{
    return a.GetSampleType() == b.GetSampleType() && a.GetRate() == b.GetRate();
}
} // namespace

void CSoundPullSocket::ConvertTo(CCountedPtr<CSoundPullSocket>& out, const CSoundTraits& wanted,
                                 const CSampleRateConverterOptions&, int64_t)
{
    out.Release();
    if (wanted.GetChannels() != GetChannels())
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    if (!SameTypeAndRate(wanted, *this))
    {
        ZonResult_ThrowIfFailed(E_NOTIMPL);
        return;
    }
    out = this;
}

void CSoundPullSocket::AdaptTo(CCountedPtr<CSoundPullSocket>& out, const CSoundTraits& wanted,
                               const CSampleRateConverterOptions& options, int64_t chunkFrames)
{
    out.Release();
    CCountedPtr<CSoundPullSocket> converted;
    ConvertTo(converted, CSoundTraits(wanted.GetSampleType(), GetChannels(), wanted.GetRate()), options, chunkFrames);
    if (!converted)
    {
        return;
    }
    if (wanted.GetChannels() == GetChannels())
    {
        out = converted;
        return;
    }
    if (wanted.GetChannels() == 2)
    {
        converted->SelectFirstTwoChannels(out, chunkFrames);
        return;
    }
    ZonResult_ThrowIfFailed(E_NOTIMPL);
}

void CSoundPullSocket::SelectChannel(CCountedPtr<CSoundPullSocket>& out, int32_t, int32_t, int64_t)
{
    out.Release();
    ZonResult_ThrowIfFailed(E_NOTIMPL);
}

void CSoundPullSocket::SelectFirstTwoChannels(CCountedPtr<CSoundPullSocket>& out, int64_t)
{
    out.Release();
    if (GetChannels() < 2)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    ZonResult_ThrowIfFailed(E_NOTIMPL);
}

void CSoundPushSocket::ConvertFrom(CCountedPtr<CSoundPushSocket>& out, const CSoundTraits& offered,
                                   const CSampleRateConverterOptions&, int64_t)
{
    out.Release();
    if (offered.GetChannels() != GetChannels())
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    if (!SameTypeAndRate(offered, *this))
    {
        ZonResult_ThrowIfFailed(E_NOTIMPL);
        return;
    }
    out = this;
}

void CSoundPushSocket::AdaptFrom(CCountedPtr<CSoundPushSocket>& out, const CSoundTraits& offered,
                                 const CSampleRateConverterOptions& options, int64_t chunkFrames)
{
    out.Release();
    const int32_t offeredChannels = offered.GetChannels();
    const int32_t ownChannels = GetChannels();
    if (offeredChannels == ownChannels)
    {
        ConvertFrom(out, offered, options, chunkFrames);
        return;
    }
    if (offeredChannels != 1 && ownChannels != 1)
    {
        out = new CSoundTossSocket(offered);
        return;
    }
    ZonResult_ThrowIfFailed(E_NOTIMPL);
}
