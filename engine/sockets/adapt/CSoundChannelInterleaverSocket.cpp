/*
 * Builds an N-channel pull socket from N mono inputs. The constructor checks every input against
 * the output traits taken from the first input. It then allocates a staging block of one output
 * chunk, which holds chunk samples for each input side by side. Each read fills those areas input
 * by input, shrinks the chunk to the fewest frames any input gave, and interleaves that many into
 * the caller's buffer.
 */
#include "CSoundChannelInterleaverSocket.h"

#include "SoundSampleType.h"
#include "ZonResult.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int32_t kInterleavedMaxChannels = 64;

CSoundTraits InterleavedOutputTraits(int32_t inputCount, CSoundPullSocket* const* inputs)
{
    if (inputs == nullptr || inputCount < 1 || inputs[0] == nullptr)
    {
        ZonResult_ThrowIfFailed(inputs == nullptr ? E_POINTER : kSocketErrParameter);
        return CSoundTraits(0, inputCount, 0);
    }
    return CSoundTraits(inputs[0]->GetSampleType(), inputCount, inputs[0]->GetRate());
}
} // namespace

CSoundChannelInterleaverSocket::CSoundChannelInterleaverSocket(int32_t inputCount, CSoundPullSocket* const* inputs,
                                                               int64_t chunkFrames)
    : CSoundPullSocket(InterleavedOutputTraits(inputCount, inputs)), m_chunk(chunkFrames)
{
    // The traits helper has already raised for these cases. If construction goes on, m_inputs
    // stays empty and DoRead reports kSocketErrParameter.
    if (inputs == nullptr || inputCount < 1 || inputs[0] == nullptr)
    {
        return;
    }
    bool valid = inputCount <= kInterleavedMaxChannels && chunkFrames >= 1 &&
                 chunkFrames <= std::numeric_limits<int32_t>::max() &&
                 BytesPerSample(static_cast<SoundSampleType>(GetSampleType())) >= 1;
    for (int32_t i = 0; valid && i < inputCount; ++i)
    {
        // One sample type for all, so that every staging area has the
        // frame size of its input.
        const CSoundPullSocket* input = inputs[i];
        valid = input != nullptr && input->GetChannels() == 1 && input->GetRate() == GetRate() &&
                input->GetSampleType() == GetSampleType();
    }
    if (!valid)
    {
        ZonResult_ThrowIfFailed(kSocketErrParameter);
        return;
    }
    m_inputs.assign(inputs, inputs + inputCount);
    m_interleaver = new CSoundChannelInterleaver(GetSoundTraits());
    m_staging.Allocate(GetDataTraits(), chunkFrames, false);
}

CSoundChannelInterleaverSocket::~CSoundChannelInterleaverSocket() = default;

int64_t CSoundChannelInterleaverSocket::DoGetLength()
{
    // Without inputs the length is unknown.
    return m_inputs.empty() ? kPositionNone : m_inputs[0]->GetLength();
}

int64_t CSoundChannelInterleaverSocket::DoRead(CDataRequest& request)
{
    const int32_t channelCount = GetChannels();
    if (channelCount < 1 || channelCount > kInterleavedMaxChannels ||
        static_cast<int32_t>(m_inputs.size()) != channelCount)
    {
        request.SetResult(kSocketErrParameter, -1);
        return request.Complete();
    }
    // Staging holds chunk frames of channelCount samples each, so input i's area starts at i *
    // chunk * sampleBytes. E.g. 2 channels of 2 bytes with a 512-frame chunk put area 1 at byte
    // 1024.
    const int64_t sampleBytes = bytesPerFrame / channelCount;
    const void* areas[kInterleavedMaxChannels];
    for (int32_t i = 0; i < channelCount; ++i)
    {
        areas[i] = m_staging.data + i * m_chunk * sampleBytes;
    }
    const int64_t frames = std::max<int64_t>(request.frames, 0);
    int64_t done = 0;
    int64_t position = request.position;
    while (done < frames)
    {
        int64_t h = std::min(m_chunk, frames - done);
        const int64_t l = h;
        for (int32_t i = 0; i < channelCount; ++i)
        {
            CSoundPullSocket* input = m_inputs[static_cast<size_t>(i)].Get();
            CDataRequest sub(request, h, position, CDataRequest::kOwnList);
            sub.data = CFramePointer(input->GetDataTraits(), const_cast<void*>(areas[i]));
            const int64_t o = std::min(std::max<int64_t>(input->Read(sub), 0), h);
            if (request.destination != nullptr)
            {
                request.destination->AddAll(sub.sideband);
            }
            request.TakeResult(sub, 0);
            // Later inputs are asked only for the shrunk count. E.g. with a 512-frame chunk, if
            // input 0 gives 512 and input 1 gives 300, input 2 is asked for 300.
            h = std::min(h, o);
        }
        if (h > 0 && request.data.data != nullptr)
        {
            m_interleaver->Interleave(request.data.Advanced(done), areas, h);
        }
        done += h;
        // A short chunk ends the read, because at least one input has no more frames for now.
        if (request.Failed() || h < l)
        {
            break;
        }
        if (position != kPositionNone)
        {
            position += h;
        }
    }
    request.SetResult(0, done);
    return request.Complete();
}
