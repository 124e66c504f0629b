/*
 * Accepts frames in its own sample type and writes them to the downstream in the downstream's
 * type. BuildConverter creates a CSampleFunnel from the socket's type to the downstream's, with an
 * optional filter, and a staging block of one chunk in the downstream's frame layout. DoWrite
 * converts each chunk of the caller's frames into staging and writes staging downstream; when
 * types match and no filter is set, it forwards the request unchanged. m_writePosition follows the
 * stream position of the next frame and selects the sideband entries sent with each chunk.
 */
#include "CSoundConverterOutputSocket.h"

#include "CFrameOps.h"
#include "ZonResult.h"

#include <algorithm>
#include <limits>

namespace
{
CSoundTraits InputTraits(const CSoundPushSocket* downstream, uint32_t sampleType)
{
    if (downstream == nullptr)
    {
        ZonResult_ThrowIfFailed(E_POINTER);
        return CSoundTraits(sampleType, 0, 0);
    }
    return CSoundTraits(sampleType, downstream->GetChannels(), downstream->GetRate());
}

// One chunk's samples (frames x channels) must fit the converter's count.
bool OutputChunkFits(int64_t chunkFrames, int32_t channels)
{
    // Convert takes an int32_t sample count, so chunk frames times channels must stay within
    // 2,147,483,647; zero channels count as one.
    return chunkFrames >= 1 && channels >= 0 &&
           chunkFrames * std::max<int64_t>(channels, 1) <= std::numeric_limits<int32_t>::max();
}
} // namespace

CSoundConverterOutputSocket::CSoundConverterOutputSocket(CSoundPushSocket* downstream, uint32_t sampleType,
                                                         CSampleFunnel::Filter* filter, int64_t chunkFrames)
    : CSoundForwardPushSocket(InputTraits(downstream, sampleType), downstream), m_filter(filter), m_chunk(chunkFrames)
{
    if (!OutputChunkFits(chunkFrames, GetChannels()))
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        m_chunk = 1;
    }
    BuildConverter();
}

CSoundConverterOutputSocket::~CSoundConverterOutputSocket() = default;

void CSoundConverterOutputSocket::BuildConverter()
{
    m_converter.reset();
    int32_t status = 0;
    if (m_downstream && (m_downstream->GetSampleType() != GetSampleType() || m_filter))
    {
        const SoundSampleType from = static_cast<SoundSampleType>(GetSampleType());
        const SoundSampleType to = static_cast<SoundSampleType>(m_downstream->GetSampleType());
        m_converter.reset(CSampleFunnel::Create(from, to, GetChannels(), m_filter));
        if (!m_converter)
        {
            m_staging.Resize(0, false, &m_downstream->GetDataTraits(), false);
            ZonResult_ThrowIfFailed(kSocketErrParameter);
            return;
        }
        // Staging holds converted frames in the downstream's layout, one chunk long.
        status = m_staging.Resize(m_chunk, false, &m_downstream->GetDataTraits(), false);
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

bool CSoundConverterOutputSocket::SetDownstream(CSoundPushSocket* downstream)
{
    // Only channels and rate must match; a downstream of another sample type gets a new converter.
    if (downstream == nullptr || downstream->GetChannels() != GetChannels() || downstream->GetRate() != GetRate())
    {
        return false;
    }
    m_downstream = downstream;
    BuildConverter();
    return true;
}

int64_t CSoundConverterOutputSocket::DoWrite(CDataRequest& request)
{
    if (!m_downstream)
    {
        request.SetResult(kSocketErrState, -1);
        return request.Complete();
    }
    if (request.position != kPositionNone)
    {
        // A positioned write moves the tracked position, so the sideband ranges below follow the
        // caller's stream.
        m_writePosition = request.position;
    }
    if (!m_converter)
    {
        if (m_downstream->GetSampleType() != GetSampleType() || m_filter)
        {
            // The converter could not be built; never hand over frames of
            // another type.
            request.SetResult(kSocketErrState, -1);
            return request.Complete();
        }
        const int64_t n = m_downstream->Write(request);
        if (n > 0)
        {
            // Passed-through writes advance the position as well, so a later converted write still
            // picks the right sideband range.
            m_writePosition += n;
        }
        return n;
    }
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    const int32_t channels = GetChannels();
    int64_t written = 0;
    int64_t position = request.position;
    while (written < frames)
    {
        const int64_t m = std::min(m_chunk, frames - written);
        if (request.data.data != nullptr)
        {
            m_converter->Convert(m_staging.data, request.data.Advanced(written).data,
                                 static_cast<int32_t>(m * channels));
        }
        else
        {
            // A request without frame data writes m frames of silence.
            m_staging.Ops().Zero(m_staging, m);
        }
        CDataRequest sub(request, m, position, CDataRequest::kOwnList);
        if (request.destination != nullptr)
        {
            // The chunk's entries are the part of the request's list that covers the frames being
            // written, starting at m_writePosition.
            sub.sideband = request.destination->Range(m_writePosition, m_writePosition + m);
        }
        sub.data = m_staging;
        const int64_t o = std::min(std::max<int64_t>(m_downstream->Write(sub), 0), m);
        m_writePosition += o;
        request.TakeResult(sub, 0);
        written += o;
        // Written grows only by what the downstream accepted. If it takes fewer frames with status
        // 0, the next pass converts again from the first unwritten frame.
        if (sub.status != 0)
        {
            break;
        }
        if (position != kPositionNone)
        {
            position += o;
        }
    }
    request.SetResult(0, written);
    return request.Complete();
}
