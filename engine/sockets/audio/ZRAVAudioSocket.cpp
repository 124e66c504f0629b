#include "ZRAVAudioSocket.h"

#include "CBitstreamTag.h"
#include "CDataRequest.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVDuration.h"
#include "ZRAVUnit.h"
#include "ZRAVUnitInputPin.h"
#include "ZonSystem.h"

#include <cstring>

namespace
{
constexpr int kLogWarning = 1;

// One tag at the read's first frame.
void AddTimestampTag(CDataRequest& request, int64_t position, int64_t timestamp)
{
    CCountedPtr<CBitstreamTag> tag(new CBitstreamTagPTS(timestamp, timestamp));
    CSidebandList* destination = request.destination ? request.destination : &request.sideband;
    destination->Add(CSidebandEntry{tag, position, 0});
}
} // namespace

bool ZRAVAudioSocket::MatchesTraits(ZRAVAudioBuffer& buffer) const
{
    std::shared_ptr<ZRAVAudioFormat> format = buffer.GetAudioFormat();
    return format && static_cast<uint32_t>(ZRAVAudioFormat::ToSoundSampleType(format->GetSampleType())) == sampleType &&
           static_cast<int32_t>(format->GetNumChannels()) == channels &&
           static_cast<int32_t>(format->GetSampleRate()) == rate;
}

ZRAVAudioSocket::ZRAVAudioSocket(const CSoundTraits& traits, const std::shared_ptr<ZRAVUnit>& unit)
    : CSoundPullSocket(traits), m_unit(unit), m_log(ZRAVDuration::OneMinute(), kLogWarning)
{
}

ZRAVAudioSocket::ZRAVAudioSocket(const CSoundTraits& traits, const std::shared_ptr<ZRAVUnit>& unit,
                                 const std::shared_ptr<ZRAVUnitInputPin>& pin)
    : CSoundPullSocket(traits), m_unit(unit), m_pin(pin), m_pinGiven(true),
      m_log(ZRAVDuration::OneMinute(), kLogWarning)
{
}

ZRAVAudioSocket::~ZRAVAudioSocket() = default;

int64_t ZRAVAudioSocket::DoRead(CDataRequest& request)
{
    const int64_t frameBytes = GetBytesPerFrame();
    if (frameBytes <= 0)
    {
        request.SetResult(kSocketErrState, 0);
        return request.Complete();
    }
    const int64_t frames = request.frames;
    if (frames <= 0)
    {
        request.SetResult(0, 0);
        return request.Complete();
    }
    std::shared_ptr<ZRAVUnit> unit = m_unit.lock();
    if (!unit)
    {
        request.SetResult(kSocketErrState, 0);
        return request.Complete();
    }
    if (request.position != kPositionNone)
        m_position = request.position;

    uint8_t* destination = request.data.data;
    const int64_t wanted = frames * frameBytes;
    bool delivered = false;
    std::shared_ptr<ZRAVAudioBuffer> buffer;
    std::shared_ptr<ZRAVUnitInputPin> pin = m_pinGiven ? m_pin.lock() : unit->GetInputPin(0);
    if (pin && destination && pin->PullAudioBuffer(ZRAVTimestamp(-1), &buffer, frames).Succeeded() && buffer)
    {
        std::shared_ptr<ZRAVBufferRAM> ram;
        ZRAVBufferLock lock(buffer, ram);
        if (lock.IsLocked() && ram && ram->GetData() && MatchesTraits(*buffer))
        {
            // Never more than the buffer holds: a short buffer is copied
            // whole and the rest of the read stays silent.
            int64_t valid = ram->GetDataSize() < wanted ? ram->GetDataSize() : wanted;
            if (valid < 0)
                valid = 0;
            std::memcpy(destination, ram->GetData(), static_cast<size_t>(valid));
            if (valid < wanted)
                std::memset(destination + valid, 0, static_cast<size_t>(wanted - valid));
            AddTimestampTag(request, m_position, buffer->GetTimestamp().GetUSeconds());
            delivered = true;
        }
    }
    if (!delivered)
    {
        AddTimestampTag(request, m_position, -1);
        m_log.Print("ZRAVAudioSocket::DoRead", "PullAudioBuffer failed <%s>", unit->GetOwnerName().c_str());
        if (destination)
            std::memset(destination, 0, static_cast<size_t>(wanted));
        // Keeps a consumer that polls in a loop from spinning.
        ZonThread_Sleep(10);
    }
    m_position += frames;
    request.SetResult(0, frames);
    request.Complete();
    return frames;
}
