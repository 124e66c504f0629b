#pragma once

// The sound pull socket at the head of the audio converter's chain: each
// read pulls one buffer of exactly the requested frames from input pin 0 of
// the unit that owns it (the converter's ring buffer), copies the samples
// into the request's memory and tags the read's first frame with the
// buffer's time stamp. When the queue cannot deliver, the read is answered
// with silence tagged -1, so the stream never stops and the consumer sees
// the gap.
//
// Runs on the thread that reads the chain (the render unit's audio thread,
// inside the converter's mutex). The unit is held weakly: the socket never
// keeps the converter alive. A ring-buffer queue is read straight into the
// request's memory (the same pull, without a buffer made for it); a read
// that finds no data returns at once: the consumer waits for its next
// period, never this socket.

#include "CBitstreamTag.h"
#include "CSoundSocket.h"
#include "ZRAVThrottledLog.h"

#include <cstdint>
#include <memory>

class ZRAVAudioBuffer;
class ZRAVAudioFormat;
class ZRAVMediaFormat;
class ZRAVQueueInterface;
class ZRAVRingBuffer;
class ZRAVUnit;
class ZRAVUnitInputPin;

class ZRAVAudioSocket : public CSoundPullSocket
{
public:
    // traits describe the frames in the unit's input queue.
    ZRAVAudioSocket(const CSoundTraits& traits, const std::shared_ptr<ZRAVUnit>& unit);
    // With the unit's input pin 0 given, so that a read takes no lock of
    // the unit (its owner may hold its own lock around the read while the
    // unit's pin lock is held elsewhere around the queue's).
    ZRAVAudioSocket(const CSoundTraits& traits, const std::shared_ptr<ZRAVUnit>& unit,
                    const std::shared_ptr<ZRAVUnitInputPin>& pin);
    ~ZRAVAudioSocket() override;

    int64_t DoRead(CDataRequest& request) override;

    // A read of frames into destination for a reader that takes them as the
    // queue holds them (nothing between it and this socket): what DoRead
    // does for a request without a position, with the read's time stamp
    // handed back (-1 when the pull failed and silence was written) instead
    // of tagged. 0, or the status DoRead answers with when it reads nothing
    // (kSocketErrState); frames of 0 or less read nothing and return 0.
    int32_t ReadFrames(uint8_t* destination, int64_t frames, int64_t& timestamp);
    // The same for a caller that holds the pin this socket was given for
    // the whole read: the read takes no count of the pin.
    int32_t ReadFrames(ZRAVUnitInputPin& pin, uint8_t* destination, int64_t frames, int64_t& timestamp);

    // The stream position of the next frame delivered.
    int64_t GetPosition() const { return m_position; }

private:
    // A buffer in another format than the socket's (the producer changed
    // its format) counts as a failed pull: it is never read as this one.
    bool MatchesTraits(const ZRAVAudioFormat& format) const;
    // The pull of one read of frames (wanted bytes) into destination; true
    // when it delivered.
    bool PullInto(ZRAVUnitInputPin& pin, uint8_t* destination, int64_t frames, int64_t wanted, int64_t& timestamp);
    // The bytes of one frame: the data traits' size, which the setters of
    // the sound traits keep, without working it out from the sample type.
    int64_t FrameBytes() const { return GetDataTraits().bytesPerFrame; }
    // Whether a read of frames may go ahead: 0 when it may (the unit, when
    // this socket has no pin of its own, is locked into unit), 1 when there
    // is nothing to read, else the failure status.
    int32_t StartRead(int64_t frames, std::shared_ptr<ZRAVUnit>& unit);
    // Pulls frames into destination from held (the pin, held by the
    // caller) or, when null, from the socket's own pin or the unit's; the
    // time stamp when it delivered.
    bool PullFrames(ZRAVUnitInputPin* held, uint8_t* destination, int64_t frames, std::shared_ptr<ZRAVUnit>& unit,
                    int64_t& timestamp);
    // ReadFrames with the pin held by the caller, or null.
    int32_t ReadFramesFrom(ZRAVUnitInputPin* held, uint8_t* destination, int64_t frames, int64_t& timestamp);
    // After a failed pull: the throttled log line and silence in place of
    // the frames.
    void FillGap(uint8_t* destination, int64_t frames, std::shared_ptr<ZRAVUnit>& unit);
    // One time-stamp tag at the read's first frame.
    void AddTimestampTag(CDataRequest& request, int64_t position, int64_t timestamp);

    int64_t m_position = 0;
    std::weak_ptr<ZRAVUnit> m_unit;
    std::weak_ptr<ZRAVUnitInputPin> m_pin;
    bool m_pinGiven = false;
    // The pin's queue, kept while the pin's queue generation stays the
    // same, and the queue as a ring buffer (null for another kind).
    std::shared_ptr<ZRAVQueueInterface> m_queue;
    uint32_t m_queueGeneration = 0;
    bool m_queueKnown = false;
    ZRAVRingBuffer* m_ring = nullptr;
    // The ring's format object as the last read found it, the object whose
    // traits were last compared and whether they matched.
    std::shared_ptr<ZRAVMediaFormat> m_ringFormat;
    const ZRAVMediaFormat* m_checkedFormat = nullptr;
    bool m_formatMatches = false;
    // The last read's tag, kept to be written again by the next read.
    CCountedPtr<CBitstreamTagPTS> m_tag;
    ZRAVThrottledLog m_log;
};
