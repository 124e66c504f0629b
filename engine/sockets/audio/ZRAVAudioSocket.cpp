#include "ZRAVAudioSocket.h"

#include "CBitstreamTag.h"
#include "CDataRequest.h"
#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVDuration.h"
#include "ZRAVQueueInterface.h"
#include "ZRAVRingBuffer.h"
#include "ZRAVUnit.h"
#include "ZRAVUnitInputPin.h"

#include <cstring>

namespace
{
constexpr int kLogWarning = 1;
} // namespace

void ZRAVAudioSocket::AddTimestampTag(CDataRequest& request, int64_t position, int64_t timestamp)
{
    // The previous read's tag is written again once every list that took
    // it let go (no one else can see it then); otherwise a new one is made.
    if (m_tag && m_tag->GetRefCount() == 1)
        m_tag->Reset(timestamp, timestamp);
    else
        m_tag = new CBitstreamTagPTS(timestamp, timestamp);
    CSidebandList* destination = request.destination ? request.destination : &request.sideband;
    destination->Add(CSidebandEntry{CCountedPtr<CBitstreamTag>(m_tag), position, 0});
}

bool ZRAVAudioSocket::MatchesTraits(const ZRAVAudioFormat& format) const
{
    return static_cast<uint32_t>(ZRAVAudioFormat::ToSoundSampleType(format.GetSampleType())) == sampleType &&
           static_cast<int32_t>(format.GetNumChannels()) == channels &&
           static_cast<int32_t>(format.GetSampleRate()) == rate;
}

bool ZRAVAudioSocket::PullInto(ZRAVUnitInputPin& pin, uint8_t* destination, int64_t frames, int64_t wanted,
                               int64_t& timestamp)
{
    const uint32_t generation = pin.GetQueueGeneration();
    if (!m_queueKnown || generation != m_queueGeneration)
    {
        m_queue = pin.GetQueue();
        m_queueGeneration = generation;
        m_queueKnown = true;
        m_ring = dynamic_cast<ZRAVRingBuffer*>(m_queue.get());
        m_ringFormat.reset();
        m_checkedFormat = nullptr;
    }
    if (m_ring && pin.IsPullMode())
    {
        ZRAVTimestamp stamp;
        int64_t read = 0;
        if (m_ring->PullAudioInto(destination, frames, m_ringFormat, stamp, read).Failed())
            return false;
        // The ring's format object is compared with the socket's traits
        // only when it is another object than the last one checked (the
        // ring makes a new one for every change; the one kept here cannot
        // be replaced by another at the same address while it is held).
        if (m_ringFormat.get() != m_checkedFormat)
        {
            const auto* audio = dynamic_cast<const ZRAVAudioFormat*>(m_ringFormat.get());
            m_formatMatches = audio && MatchesTraits(*audio);
            m_checkedFormat = m_ringFormat.get();
        }
        if (!m_formatMatches)
            return false;
        if (read < wanted)
            std::memset(destination + read, 0, static_cast<size_t>(wanted - read));
        timestamp = stamp.GetUSeconds();
        return true;
    }
    std::shared_ptr<ZRAVAudioBuffer> buffer;
    if (pin.PullAudioBuffer(ZRAVTimestamp(-1), &buffer, frames).Failed() || !buffer)
        return false;
    std::shared_ptr<ZRAVBufferRAM> ram;
    ZRAVBufferLock lock(buffer, ram);
    std::shared_ptr<ZRAVAudioFormat> format = buffer->GetAudioFormat();
    if (!lock.IsLocked() || !ram || !ram->GetData() || !format || !MatchesTraits(*format))
        return false;
    // Never more than the buffer holds: a short buffer is copied whole and
    // the rest of the read stays silent.
    int64_t valid = ram->GetDataSize() < wanted ? ram->GetDataSize() : wanted;
    if (valid < 0)
        valid = 0;
    std::memcpy(destination, ram->GetData(), static_cast<size_t>(valid));
    if (valid < wanted)
        std::memset(destination + valid, 0, static_cast<size_t>(wanted - valid));
    timestamp = buffer->GetTimestamp().GetUSeconds();
    return true;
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

int32_t ZRAVAudioSocket::StartRead(int64_t frames, std::shared_ptr<ZRAVUnit>& unit)
{
    if (FrameBytes() <= 0)
        return kSocketErrState;
    if (frames <= 0)
        return 1;
    // With its pin given, the unit is needed only for its name in a log
    // line: whether it still lives is enough for the read, without taking
    // a count of it.
    if (m_pinGiven ? m_unit.expired() : !(unit = m_unit.lock()))
        return kSocketErrState;
    return 0;
}

bool ZRAVAudioSocket::PullFrames(ZRAVUnitInputPin* held, uint8_t* destination, int64_t frames,
                                 std::shared_ptr<ZRAVUnit>& unit, int64_t& timestamp)
{
    if (held)
        return destination && PullInto(*held, destination, frames, frames * FrameBytes(), timestamp);
    std::shared_ptr<ZRAVUnitInputPin> pin = m_pinGiven ? m_pin.lock() : unit->GetInputPin(0);
    return pin && destination && PullInto(*pin, destination, frames, frames * FrameBytes(), timestamp);
}

void ZRAVAudioSocket::FillGap(uint8_t* destination, int64_t frames, std::shared_ptr<ZRAVUnit>& unit)
{
    // The owner's name is looked up only for a line that is written.
    if (m_log.IsDue() && (unit || (unit = m_unit.lock())))
        m_log.Print("ZRAVAudioSocket::DoRead", "PullAudioBuffer failed <%s>", unit->GetOwnerName().c_str());
    else
        m_log.Skip();
    if (destination)
        std::memset(destination, 0, static_cast<size_t>(frames * FrameBytes()));
}

int64_t ZRAVAudioSocket::DoRead(CDataRequest& request)
{
    const int64_t frames = request.frames;
    std::shared_ptr<ZRAVUnit> unit;
    const int32_t start = StartRead(frames, unit);
    if (start != 0)
    {
        request.SetResult(start == 1 ? 0 : start, 0);
        return request.Complete();
    }
    if (request.position != kPositionNone)
        m_position = request.position;

    uint8_t* destination = request.data.data;
    int64_t timestamp = -1;
    const bool delivered = PullFrames(nullptr, destination, frames, unit, timestamp);
    AddTimestampTag(request, m_position, delivered ? timestamp : -1);
    if (!delivered)
        FillGap(destination, frames, unit);
    m_position += frames;
    request.SetResult(0, frames);
    request.Complete();
    return frames;
}

int32_t ZRAVAudioSocket::ReadFrames(uint8_t* destination, int64_t frames, int64_t& timestamp)
{
    return ReadFramesFrom(nullptr, destination, frames, timestamp);
}

int32_t ZRAVAudioSocket::ReadFrames(ZRAVUnitInputPin& pin, uint8_t* destination, int64_t frames, int64_t& timestamp)
{
    return ReadFramesFrom(&pin, destination, frames, timestamp);
}

int32_t ZRAVAudioSocket::ReadFramesFrom(ZRAVUnitInputPin* held, uint8_t* destination, int64_t frames,
                                        int64_t& timestamp)
{
    timestamp = -1;
    std::shared_ptr<ZRAVUnit> unit;
    const int32_t start = StartRead(frames, unit);
    if (start != 0)
        return start == 1 ? 0 : start;
    int64_t pulled = -1;
    if (PullFrames(held, destination, frames, unit, pulled))
        timestamp = pulled;
    else
        FillGap(destination, frames, unit);
    m_position += frames;
    return 0;
}
