/*
 * Delivers the upstream's frames in another sample type. BuildConverter creates a CSampleFunnel
 * from the upstream's type to the target type, with an optional filter, plus a staging block of
 * one chunk in the upstream's frame layout. DoRead reads the upstream chunk by chunk into staging
 * and converts each piece into the caller's frames; with equal types and no filter there is no
 * converter and reads go to the upstream unchanged. SetUpstream rebuilds the converter so it
 * matches the new upstream's type.
 */
#include "CSoundConverterInputSocket.h"

#include "ZonResult.h"

#include <algorithm>
#include <limits>

namespace
{
CSoundTraits ConvertedOutputTraits(const CSoundPullSocket* upstream, uint32_t sampleType)
{
    if (upstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits(sampleType, 0, 0);
    }
    return CSoundTraits(sampleType, upstream->GetChannels(), upstream->GetRate());
}

// One chunk's samples (frames x channels) must fit the converter's count.
bool InputChunkFits(int64_t chunkFrames, int32_t channels)
{
    // Convert takes the sample count as int32_t, so chunk frames times channels must not pass
    // 2,147,483,647; two channels allow at most 1,073,741,823 frames. A channel count of 0 counts
    // as 1.
    return chunkFrames >= 1 && channels >= 0 &&
           chunkFrames * std::max<int64_t>(channels, 1) <= std::numeric_limits<int32_t>::max();
}
} // namespace

CSoundConverterInputSocket::CSoundConverterInputSocket(CSoundPullSocket* upstream, uint32_t sampleType,
                                                       CSampleFunnel::Filter* filter, int64_t chunkFrames)
    : CSoundForwardPullSocket(ConvertedOutputTraits(upstream, sampleType), upstream), m_filter(filter),
      m_chunk(chunkFrames)
{
    if (!InputChunkFits(chunkFrames, GetChannels()))
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        m_chunk = 1;
    }
    BuildConverter();
}

CSoundConverterInputSocket::~CSoundConverterInputSocket() = default;

void CSoundConverterInputSocket::BuildConverter()
{
    // A failed build leaves m_converter null, which DoRead answers with kSocketErrState instead of
    // passing frames through.
    m_converter.reset();
    int32_t status = 0;
    if (m_upstream && (m_upstream->GetSampleType() != GetSampleType() || m_filter))
    {
        const SoundSampleType from = static_cast<SoundSampleType>(m_upstream->GetSampleType());
        const SoundSampleType to = static_cast<SoundSampleType>(GetSampleType());
        m_converter.reset(CSampleFunnel::Create(from, to, GetChannels(), m_filter));
        if (!m_converter)
        {
            m_staging.Resize(0, false, &m_upstream->GetDataTraits(), false);
            ZonResult_ThrowIfFailed(kSocketErrParameter);
            return;
        }
        // Staging is one chunk long in the upstream's layout, since upstream reads land there
        // before conversion.
        status = m_staging.Resize(m_chunk, false, &m_upstream->GetDataTraits(), false);
    }
    else
    {
        status = m_staging.Resize(0, false, nullptr, false);
    }
    if (status != 0)
    {
        m_converter.reset();
        ZonResult_ThrowIfFailed(status);
    }
}

bool CSoundConverterInputSocket::SetUpstream(CSoundPullSocket* upstream)
{
    // Only channels and rate must match; an upstream of another sample type gets a new converter.
    if (upstream == nullptr || upstream->GetChannels() != GetChannels() || upstream->GetRate() != GetRate())
    {
        return false;
    }
    m_upstream = upstream;
    BuildConverter();
    return true;
}

int64_t CSoundConverterInputSocket::DoRead(CDataRequest& request)
{
    if (!m_upstream)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    if (!m_converter)
    {
        if (m_upstream->GetSampleType() != GetSampleType() || m_filter)
        {
            // The converter could not be built; never hand over frames of
            // another type.
            request.SetResult(kSocketErrState, -1);
            return request.Complete();
        }
        // With equal types and no filter, the request goes to the upstream unchanged, with its
        // position and sideband.
        return m_upstream->Read(request);
    }
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    const int32_t channels = GetChannels();
    int64_t done = 0;
    int64_t position = request.position;
    while (done < frames)
    {
        const int64_t d = std::min(m_chunk, frames - done);
        // Each sub-request asks for at most one chunk at the advancing position and keeps its own
        // sideband list, which is then appended to the caller's.
        CDataRequest sub(request, d, position, CDataRequest::kOwnList);
        sub.data = m_staging;
        const int64_t l = std::min(std::max<int64_t>(m_upstream->Read(sub), 0), d);
        if (request.destination != nullptr)
        {
            request.destination->AddAll(sub.sideband);
        }
        if (l > 0 && request.data.data != nullptr)
        {
            // Converts l frames of channels samples each from staging into the caller's frames at
            // offset done; with a null destination address, frames are read and dropped.
            m_converter->Convert(request.data.Advanced(done).data, m_staging.data, static_cast<int32_t>(l * channels));
        }
        request.TakeResult(sub, 0);
        done += l;
        // A non-zero sub-request status ends the loop after the frames already read have been
        // converted and counted.
        if (sub.status != 0)
        {
            break;
        }
        if (position != kPositionNone)
        {
            position += l;
        }
    }
    request.SetResult(0, done);
    return request.Complete();
}
