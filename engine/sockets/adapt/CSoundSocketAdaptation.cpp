// The format-adaptation builders of the sound sockets: each returns a new
// socket, or a short chain of sockets, with the wanted traits in front of
// (pull side) or behind (push side) the socket it is called on. Every socket
// of a chain holds counted references to its neighbours, so the chain lives
// as long as its end is referenced. Builders run on the caller's thread and
// raise their failures; references taken before a failure are released.

#include "CReRandomizerPullSocket.h"
#include "CSoundBuffer.h"
#include "CSoundChannelInterleaverSocket.h"
#include "CSoundChannelSelectorSocket.h"
#include "CSoundChunkyInputBuffer.h"
#include "CSoundConverterInputSocket.h"
#include "CSoundConverterOutputSocket.h"
#include "CSoundDiscardingTossSocket.h"
#include "CSoundMixdownSocket.h"
#include "CSoundRateConverterLinks.h"
#include "CSoundReplicatorSocket.h"
#include "CSoundSocket.h"
#include "SoundSampleType.h"
#include "ZonResult.h"

#include <vector>

namespace
{
// The inner conversion of the mixdown sockets.
constexpr int64_t kMixdownChunkFrames = 4096;

CSampleRateConverterOptions MixdownOptions()
{
    return CSampleRateConverterOptions{0.5, 0x400000, 1, false};
}

// The chunks of the window of the general channel branch.
constexpr int32_t kChannelWindowChunks = 3;
} // namespace

void CSoundPullSocket::ConvertTo(CCountedPtr<CSoundPullSocket>& out, const CSoundTraits& wanted,
                                 const CSampleRateConverterOptions& options, int64_t chunkFrames)
{
    out.Release();
    if (wanted.GetChannels() != GetChannels())
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    CCountedPtr<CSoundPullSocket> source(this);
    if (wanted.GetRate() != GetRate())
    {
        source = NewPullRateConverter(this, wanted.GetRate(), options);
        if (!source)
        {
            return;
        }
    }
    out = new CSoundConverterInputSocket(source.Get(), wanted.GetSampleType(), nullptr, chunkFrames);
}

void CSoundPullSocket::AdaptTo(CCountedPtr<CSoundPullSocket>& out, const CSoundTraits& wanted,
                               const CSampleRateConverterOptions& options, int64_t chunkFrames)
{
    out.Release();
    const int32_t channels = GetChannels();
    const int32_t wantedChannels = wanted.GetChannels();
    CCountedPtr<CSoundPullSocket> converted;
    ConvertTo(converted, CSoundTraits(wanted.GetSampleType(), channels, wanted.GetRate()), options, chunkFrames);
    if (!converted)
    {
        return;
    }
    if (wantedChannels == channels)
    {
        out = converted;
        return;
    }
    const uint32_t type = converted->GetSampleType();
    const int32_t rate = converted->GetRate();
    if (wantedChannels == 1)
    {
        // Averaging works on int16 or float frames.
        const uint32_t mixing = (type == kSampleInt16 || type == kSampleSwapped16) ? kSampleInt16 : kSampleFloat;
        CCountedPtr<CSoundPullSocket> upstream;
        converted->ConvertTo(upstream, CSoundTraits(mixing, channels, rate), MixdownOptions(), kMixdownChunkFrames);
        if (!upstream)
        {
            return;
        }
        CCountedPtr<CSoundBuffer> buffer(new CSoundBuffer(CSoundTraits(mixing, channels, rate), chunkFrames));
        out = new CSoundMixdownSocket(CSoundTraits(mixing, 1, rate), upstream.Get(), buffer.Get());
        return;
    }
    if (channels == 1)
    {
        out = new CSoundReplicatorSocket(CSoundTraits(type, wantedChannels, rate), converted.Get());
        return;
    }
    if (wantedChannels == 2)
    {
        converted->SelectFirstTwoChannels(out, chunkFrames);
        return;
    }
    if (wantedChannels < 1)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    // Every output channel has its own one-channel selector over one window
    // of the stream; the selectors read the same frames at the same
    // positions from the window one after the other.
    CCountedPtr<CSoundChunkyInputBuffer> window(
        new CSoundChunkyInputBuffer(converted.Get(), kChannelWindowChunks, chunkFrames, true));
    window->SetPositionedReads(true);
    std::vector<CCountedPtr<CSoundPullSocket>> selectors(static_cast<size_t>(wantedChannels));
    std::vector<CSoundPullSocket*> inputs(static_cast<size_t>(wantedChannels));
    for (int32_t i = 0; i < wantedChannels; ++i)
    {
        window->SelectChannel(selectors[static_cast<size_t>(i)], i, wantedChannels, chunkFrames);
        if (!selectors[static_cast<size_t>(i)])
        {
            return;
        }
        inputs[static_cast<size_t>(i)] = selectors[static_cast<size_t>(i)].Get();
    }
    CCountedPtr<CSoundChannelInterleaverSocket> interleaver(
        new CSoundChannelInterleaverSocket(wantedChannels, inputs.data(), chunkFrames));
    out = new CSoundReRandomizerPullSocket(interleaver.Get());
}

void CSoundPullSocket::SelectChannel(CCountedPtr<CSoundPullSocket>& out, int32_t channelIndex, int32_t,
                                     int64_t chunkFrames)
{
    out.Release();
    const int32_t channels = GetChannels();
    if (channels < 1)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    int32_t channel = channelIndex % channels;
    if (channel < 0)
    {
        channel += channels;
    }
    out = new CSoundChannelSelectorSocket(this, 1, &channel, chunkFrames);
}

void CSoundPullSocket::SelectFirstTwoChannels(CCountedPtr<CSoundPullSocket>& out, int64_t chunkFrames)
{
    out.Release();
    if (GetChannels() < 2)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    const int32_t map[] = {0, 1};
    out = new CSoundChannelSelectorSocket(this, 2, map, chunkFrames);
}

void CSoundPushSocket::ConvertFrom(CCountedPtr<CSoundPushSocket>& out, const CSoundTraits& offered,
                                   const CSampleRateConverterOptions& options, int64_t chunkFrames)
{
    out.Release();
    if (offered.GetChannels() != GetChannels())
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    CCountedPtr<CSoundPushSocket> target(this);
    if (offered.GetRate() != GetRate())
    {
        const uint32_t inputType = offered.GetSampleType() == kSampleInt16 ? kSampleInt16 : kSampleFloat;
        target = NewPushRateConverter(this, offered.GetRate(), inputType, options);
        if (!target)
        {
            return;
        }
    }
    out = new CSoundConverterOutputSocket(target.Get(), offered.GetSampleType(), nullptr, chunkFrames);
}

void CSoundPushSocket::AdaptFrom(CCountedPtr<CSoundPushSocket>& out, const CSoundTraits& offered,
                                 const CSampleRateConverterOptions& options, int64_t chunkFrames)
{
    out.Release();
    const int32_t offeredChannels = offered.GetChannels();
    const int32_t channels = GetChannels();
    CCountedPtr<CSoundPushSocket> target;
    if (offeredChannels == channels)
    {
        target = this;
    }
    else if (channels == 1)
    {
        const uint32_t mixing = GetSampleType() == kSampleInt16 ? kSampleInt16 : kSampleFloat;
        CCountedPtr<CSoundPushSocket> downstream;
        ConvertFrom(downstream, CSoundTraits(mixing, 1, GetRate()), MixdownOptions(), kMixdownChunkFrames);
        if (!downstream)
        {
            return;
        }
        CCountedPtr<CSoundBuffer> buffer(new CSoundBuffer(CSoundTraits(mixing, 1, GetRate()), chunkFrames));
        target = new CSoundPushMixdownSocket(CSoundTraits(mixing, offeredChannels, GetRate()), downstream.Get(),
                                             buffer.Get());
    }
    else if (offeredChannels != 1)
    {
        // No socket turns several channels into several others: the frames
        // are discarded, which the toss socket reports once.
        out = new CSoundDiscardingTossSocket(offered, channels);
        return;
    }
    else
    {
        target = new CSoundPushReplicatorSocket(this, chunkFrames);
    }
    target->ConvertFrom(out, offered, options, chunkFrames);
}
