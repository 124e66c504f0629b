/*
 * Carries PCM audio from a producing thread to a consuming thread as a byte ring with two time
 * stamps. AddBuffer appends each buffer's bytes and sets the write time to that buffer's end.
 * Pulls read the asked number of frames from the read time on and advance it by the duration of
 * the bytes read. DropBuffersBefore lets the read time catch up with the consumer's clock, either
 * by skipping bytes or, when too few are waiting, by refilling the ring with silence through
 * MoveReadPointer. The frame pull and PullAudioInto share the template Pull, which runs under the
 * consumer mutex, while the atomics m_readTime, m_writeTime and m_formatState carry what the other
 * side may read without a lock.
 */
#include "ZRAVRingBuffer.h"

#include "ZRAVAudioBuffer.h"
#include "ZRAVAudioFormat.h"
#include "ZRAVBufferLock.h"
#include "ZRAVBufferRAM.h"
#include "ZRAVMediaFormatChangeDelegate.h"
#include "ZRAVQueueStatistics.h"
#include "ZRAVThrottledLog.h"
#include "ZonLog.h"

#include <limits>

ZON_LOG_CHANNEL("ZRAVRingBuffer");

namespace
{
// Pulls shorter than this are refused.
constexpr int64_t kMinPullDurationUs = 10;
// Gaps below this many whole milliseconds are not worth a drop.
constexpr int64_t kMinDropMs = 10;
// Preserve mode keeps at least this much; a drop that finds too little
// re-establishes at most this latency.
constexpr int64_t kPreserveUs = 100000;

// Clamps into 0 … INT32_MAX so the count handed to the ring's writes fits an int32_t; for example
// 5,000,000,000 becomes 2,147,483,647 and -3 becomes 0.
int32_t ClampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return value < 0 ? 0 : static_cast<int32_t>(value);
}
} // namespace

ZRAVRingBuffer::ZRAVRingBuffer(const std::string& name)
    : m_bytes(name.c_str()), m_name(name),
      m_notEnoughDataLog(new ZRAVThrottledLog(ZRAVDuration::TenSeconds(), ZON_LOG_ERR)),
      m_droppedLog(new ZRAVThrottledLog(ZRAVDuration::TenSeconds(), ZON_LOG_WRN)),
      m_dropShortLog(new ZRAVThrottledLog(ZRAVDuration::TenSeconds(), ZON_LOG_WRN)),
      m_overwriteLog(new ZRAVThrottledLog(ZRAVDuration::OneMinute(), ZON_LOG_WRN))
{
    ZON_INF("ZRAVRingBuffer::ZRAVRingBuffer", "<%s>", m_name.c_str());
}

ZRAVRingBuffer::~ZRAVRingBuffer()
{
    Deinit();
}

std::shared_ptr<ZRAVAudioFormat> ZRAVRingBuffer::AudioFormat() const
{
    // Null when there is no format or it is not an audio format; ChangeFormat uses the same test
    // to set m_formatState, which is what lets Pull and DropLocked use a static cast instead.
    return std::dynamic_pointer_cast<ZRAVAudioFormat>(m_format);
}

ZRAVResult ZRAVRingBuffer::Start()
{
    BothSides hold(*this);
    // With the read time unknown, the next AddBuffer skips its fast path and takes the read time
    // from that buffer's time stamp.
    m_readTime.store(-1);
    m_writeTime.store(-1);
    return ZRAVResult::Ok;
}

void ZRAVRingBuffer::Deinit()
{
    BothSides hold(*this);
    m_bytes.Free();
    m_format.reset();
    // Forgetting the format must also forget the cached read duration, since ReadDurationLocked
    // keys it on the byte count alone.
    m_readBytes = -1;
    // With the state cleared, the lock-free test in DropBuffersBefore stops comparing times and
    // leaves the answer to the locked path.
    m_formatState.store(kNoFormat);
    m_readTime.store(-1);
    m_writeTime.store(-1);
}

void ZRAVRingBuffer::Flush()
{
    BothSides hold(*this);
    ZON_INF("ZRAVRingBuffer::Flush", "RB: Flush() <%s>", m_name.c_str());
    // Reset empties the bytes but keeps the capacity; since the read time is unknown, the next add
    // re-anchors it even when the format is the same.
    m_bytes.Reset();
    m_readTime.store(-1);
    m_writeTime.store(-1);
}

void ZRAVRingBuffer::EnsureSize(int size)
{
    BothSides hold(*this);
    if (m_bytes.GetFillLevel() < size)
        m_bytes.Create(size);
}

int ZRAVRingBuffer::GetSize()
{
    // Read without either mutex, so the value may already be stale when the caller uses it.
    return m_bytes.GetFillLevelUnlocked();
}

ZRAVResult ZRAVRingBuffer::ChangeFormat(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    std::shared_ptr<ZRAVMediaFormat> format;
    // On failure the old format, bytes and times stay untouched, and AddBuffer returns the error
    // without writing.
    ZRAVResult result = buffer->CopyFormat(format);
    if (result.Failed())
        return result;
    if (m_format)
    {
        // Bytes of the old format would read as noise in the new one.
        m_bytes.Reset();
        // The ring now starts at this buffer, which AddBuffer writes right after; AddBuffer also
        // sets the write time once that write is done.
        m_readTime.store(buffer->GetTimestamp().GetUSeconds());
        m_writeTime.store(-1);
    }
    m_format = format;
    // Every replacement of m_format resets m_readBytes, and that is what keeps ReadDurationLocked
    // right without comparing formats.
    m_readBytes = -1;
    auto audio = AudioFormat();
    // Set after m_format and from the same dynamic cast; kOtherFormat makes pulls and drops answer
    // ErrNullPointer.
    m_formatState.store(audio ? kAudioFormat : kOtherFormat);
    // The delegate runs with both mutexes held.
    if (auto delegate = m_formatChangeDelegate.lock())
        delegate->OnMediaFormatChanged(nullptr, buffer);
    // m_discardHalf is set only here, never cleared, and passed to every Write. Example: at
    // 192,000 bytes per second the 4,194,304-byte default ring holds about 21.8 s and leaves it
    // clear, while a 65,536-byte ring holds about 0.34 s and sets it.
    if (audio && audio->GetDurationFromSize(m_bytes.GetCapacity()) < ZRAVDuration::OneSecond() / 2.0)
        m_discardHalf = true;
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVRingBuffer::AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!buffer)
        return ZRAVResult::ErrNullPointer;
    const ZRAVTimestamp timestamp = buffer->GetTimestamp();
    // Negative time stamps are refused because -1 marks an unknown read or write time.
    if (timestamp.GetUSeconds() < 0)
        return ZRAVResult::ErrInvalidParameter;

    ZRAVResult result;
    std::shared_ptr<ZRAVBufferRAM> memory;
    // ZRAVBufferLock fills memory and result; a failed lock is returned before any mutex is taken.
    ZRAVBufferLock hold(buffer, memory, &result);
    if (result.Failed())
        return result;

    CZonThreadMutexLock producer(m_producerMutex);
    const uint8_t* data = memory->GetData();
    const int32_t count = ClampToInt32(memory->GetValidSize());
    // The common case touches the producer's side only: the format is the
    // ring's, the read time is known and the bytes fit in the free room.
    const bool sameFormat = m_format && buffer->IsMediaFormat(m_format);
    // WriteIfRoom runs only when the first two tests hold; when it reports no room, the add falls
    // through to the slow path, where Write may overrun.
    if (!(sameFormat && m_readTime.load() != -1 && m_bytes.WriteIfRoom(data, count)))
    {
        // Taken after the producer mutex, in the same order as BothSides, so this add and a call
        // that takes both sides cannot wait on each other.
        CZonThreadMutexLock consumer(m_consumerMutex);
        if (!sameFormat)
        {
            result = ChangeFormat(buffer);
            if (result.Failed())
                return result;
        }
        bool overrun = false;
        m_bytes.Write(data, count, &overrun, m_discardHalf);
        if (overrun)
        {
            m_overwriteLog->Print(
                "ZRAVRingBuffer::AddBuffer",
                "RB: Ringbuffer overwrite - reset read timestamp to current write pos %s (was %s) <%s>",
                ZRAVDuration(timestamp).ToString().c_str(), ZRAVDuration(GetReadTime()).ToString().c_str(),
                m_name.c_str());
            // After an overwrite the oldest bytes left no longer start at the old read time, so
            // the read time jumps to this buffer's time stamp.
            m_readTime.store(timestamp.GetUSeconds());
        }
        // This is the first buffer after Start, Flush or Deinit, so the ring's timeline starts at
        // it.
        if (m_readTime.load() == -1)
            m_readTime.store(timestamp.GetUSeconds());
    }
    // Set on both paths from the buffer's own duration, not from its byte count; for example, time
    // stamp 1,000,000 µs and duration 10,000 µs give 1,010,000 µs. Release order publishes it
    // after the bytes are written.
    m_writeTime.store((timestamp + buffer->GetDuration()).GetUSeconds(), std::memory_order_release);
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVRingBuffer::PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                           const ZRAVDuration& duration)
{
    CZonThreadMutexLock lock(m_consumerMutex);
    // The checks run in this order, so an empty ring answers ErrNoData even when out is null.
    if (m_bytes.GetFillLevelUnlocked() <= 0)
        return ZRAVResult::ErrNoData;
    if (!out)
        return ZRAVResult::ErrNullPointer;
    if (!m_format)
    {
        ZON_WRN("ZRAVRingBuffer::PullAudioBuffer", "RB: Ringbuffer not yet initialized <%s>", m_name.c_str());
        return ZRAVResult::ErrInvalidState;
    }
    // A duration of exactly 10 µs is refused as well.
    if (duration.GetUSeconds() <= kMinPullDurationUs)
    {
        ZON_WRN("ZRAVRingBuffer::PullAudioBuffer", "RB: Requested audio buffer duration too small: %s <%s>",
                duration.ToString().c_str(), m_name.c_str());
        return ZRAVResult::ErrInvalidParameter;
    }
    auto audio = AudioFormat();
    if (!audio)
        return ZRAVResult::ErrNullPointer;
    // Converts the duration to frames and calls the frame overload, which runs the checks again;
    // for example, 10 ms at 48,000 frames per second asks for 480 frames.
    return PullAudioBuffer(timestamp, out, audio->GetFramesFromDuration(duration));
}

ZRAVDuration ZRAVRingBuffer::ReadDurationLocked(const ZRAVAudioFormat& format, int64_t bytes)
{
    // The format is not compared; the cache stays right only because every change of m_format
    // resets m_readBytes. A consumer that pulls 1,920 bytes each time converts once and reuses the
    // duration after that.
    if (bytes != m_readBytes)
    {
        m_readDuration = format.GetDurationFromSize(bytes);
        m_readBytes = bytes;
    }
    return m_readDuration;
}

template <class MakeDestination>
ZRAVResult ZRAVRingBuffer::Pull(int64_t frameCount, MakeDestination makeDestination,
                                std::shared_ptr<ZRAVMediaFormat>* formatOut, ZRAVTimestamp& timestamp,
                                int64_t& bytesRead)
{
    // With the consumer mutex held the producer can only take its fast path, which only adds
    // bytes, so the level can only grow while this pull runs.
    const int64_t waiting = m_bytes.GetFillLevelUnlocked();
    if (waiting <= 0)
        return ZRAVResult::ErrNoData;
    if (!m_format)
    {
        ZON_WRN("ZRAVRingBuffer::PullAudioBuffer", "%s", "RB: Ringbuffer not yet initialized");
        return ZRAVResult::ErrInvalidState;
    }
    // The static cast holds because kAudioFormat is stored only for a format whose dynamic cast
    // succeeded, and m_format cannot change while the consumer mutex is held.
    auto* audio = m_formatState.load() == kAudioFormat ? static_cast<ZRAVAudioFormat*>(m_format.get()) : nullptr;
    if (!audio)
        return ZRAVResult::ErrNullPointer;
    const int64_t frameSize = audio->GetFrameSize();
    if (frameCount <= 0 || frameSize <= 0)
        return ZRAVResult::ErrInvalidParameter;

    // Compared in frames first, so that a huge count cannot overflow.
    if (frameCount > waiting / frameSize)
    {
        // Used only for the log line: the requested byte count saturates at INT32_MAX.
        const int64_t requested = frameCount > std::numeric_limits<int32_t>::max() / frameSize
                                      ? std::numeric_limits<int32_t>::max()
                                      : frameCount * frameSize;
        m_notEnoughDataLog->Print("ZRAVRingBuffer::PullAudioBuffer",
                                  "RB: NOT ENOUGH DATA: read %d, max %d bytes <%s> - return error",
                                  static_cast<int>(requested), static_cast<int>(waiting), m_name.c_str());
        return ZRAVResult::ErrInsufficientMemory;
    }
    // Cannot overflow, since the test above bounds it by the bytes waiting.
    const int64_t size = frameCount * frameSize;

    uint8_t* destination = nullptr;
    // The destination is made only after every check has passed, so a refused pull allocates
    // nothing.
    ZRAVResult made = makeDestination(size, *audio, destination);
    if (made.Failed())
        return made;

    // A short read is still used: its bytes stay in destination and the time stamps advance by
    // what was read. Only the result reports ErrInsufficientMemory.
    const int read = m_bytes.ReadUnlocked(destination, static_cast<int32_t>(size), false);
    const ZRAVDuration readDuration = ReadDurationLocked(*audio, read);
    ZRAVResult result = ZRAVResult::Ok;
    if (read != size)
    {
        result = ZRAVResult::ErrInsufficientMemory;
        m_notEnoughDataLog->Print(
            "ZRAVRingBuffer::PullAudioBuffer", "RB: NOT ENOUGH DATA: Only read %d instead of %d bytes (%3d msec) <%s>",
            read, static_cast<int>(size), static_cast<int>(readDuration.GetUSeconds() / 1000), m_name.c_str());
    }
    if (formatOut && formatOut->get() != m_format.get())
        *formatOut = m_format;
    // The pull is stamped with the read time from before the read, and the read time then advances
    // by the duration of the bytes actually read. For example, read time 2,000,000 µs and 1,920
    // bytes at 192,000 bytes per second give a buffer stamped 2,000,000 µs and a new read time of
    // 2,010,000 µs.
    timestamp = ZRAVTimestamp(m_readTime.load());
    bytesRead = read;
    m_readTime.store((timestamp + readDuration).GetUSeconds(), std::memory_order_release);
    return result;
}

ZRAVResult ZRAVRingBuffer::PullAudioBuffer(const ZRAVTimestamp& /*timestamp*/, std::shared_ptr<ZRAVAudioBuffer>* out,
                                           int64_t frameCount)
{
    CZonThreadMutexLock lock(m_consumerMutex);
    if (m_bytes.GetFillLevelUnlocked() <= 0)
        return ZRAVResult::ErrNoData;
    if (!out)
        return ZRAVResult::ErrNullPointer;

    std::shared_ptr<ZRAVAudioBuffer> pulled;
    std::shared_ptr<ZRAVBufferRAM> memory;
    bool locked = false;
    ZRAVTimestamp stamp;
    int64_t read = 0;
    const ZRAVResult result = Pull(
        frameCount,
        [&](int64_t size, const ZRAVAudioFormat& format, uint8_t*& destination) -> ZRAVResult
        {
            // Sized in bytes for exactly the requested frames; Pull calls this only after its
            // checks have passed.
            pulled = ZRAVAudioBuffer::GetAudioBuffer(m_name, size, format, nullptr, 0);
            if (!pulled)
                return ZRAVResult::ErrNullPointer;
            // A failed lock leaves locked false, so nothing is handed out below.
            if (pulled->LockRawBufferRAM(memory).Failed() || !memory)
            {
                ZON_ERR("ZRAVRingBuffer::PullAudioBuffer", "%s", "RB: Couldn't unlock write buffer");
                return ZRAVResult::ErrNoData;
            }
            locked = true;
            destination = memory->GetData();
            return ZRAVResult::Ok;
        },
        nullptr, stamp, read);
    if (locked)
    {
        // The data size is the number of bytes read, which is less than the allocation on a short
        // read.
        memory->SetDataSize(read);
        pulled->UnlockRawBuffer();
        // A short read still hands out a buffer holding what was read, with a duration and time
        // stamp to match.
        if (result.Succeeded() || result == ZRAVResult::ErrInsufficientMemory)
        {
            if (std::shared_ptr<ZRAVAudioFormat> format = pulled->GetAudioFormat())
                pulled->SetDuration(format->GetDurationFromSize(read));
            pulled->SetTimestamp(stamp);
            *out = pulled;
        }
    }
    return result;
}

ZRAVResult ZRAVRingBuffer::PullAudioInto(void* destination, int64_t frameCount,
                                         std::shared_ptr<ZRAVMediaFormat>& format, ZRAVTimestamp& timestamp,
                                         int64_t& bytesRead)
{
    CZonThreadMutexLock lock(m_consumerMutex);
    if (m_bytes.GetFillLevelUnlocked() <= 0)
        return ZRAVResult::ErrNoData;
    if (!destination)
        return ZRAVResult::ErrNullPointer;
    return Pull(
        frameCount,
        [destination](int64_t, const ZRAVAudioFormat&, uint8_t*& target) -> ZRAVResult
        {
            target = static_cast<uint8_t*>(destination);
            return ZRAVResult::Ok;
        },
        &format, timestamp, bytesRead);
}

ZRAVResult ZRAVRingBuffer::DropBuffersBefore(const ZRAVTimestamp& timestamp)
{
    // What most calls find (nothing waiting, nothing old enough to drop)
    // is answered without a lock.
    if (m_bytes.GetFillLevelUnlocked() <= 0)
        return ZRAVResult::OkNoDataChanged;
    // Times are compared in whole milliseconds: read time 1,000,400 µs against 1,000,900 µs is
    // 1,000 against 1,000, so nothing is dropped. Without an audio format this test is skipped,
    // and the locked path reports the state.
    if (m_formatState.load() == kAudioFormat && !(m_readTime.load() / 1000 < timestamp.GetUSeconds() / 1000))
        return ZRAVResult::OkNoDataChanged;
    bool needBoth = false;
    {
        CZonThreadMutexLock consumer(m_consumerMutex);
        const ZRAVResult result = DropLocked(timestamp, false, needBoth);
        if (!needBoth)
            return result;
    }
    // Silence is filled in: that moves the producer's side too. The state
    // is looked at afresh, as it may have moved while no mutex was held.
    BothSides hold(*this);
    return DropLocked(timestamp, true, needBoth);
}

ZRAVResult ZRAVRingBuffer::DropLocked(const ZRAVTimestamp& timestamp, bool bothHeld, bool& needBoth)
{
    needBoth = false;
    const int64_t waiting = m_bytes.GetFillLevelUnlocked();
    if (waiting <= 0)
        return ZRAVResult::OkNoDataChanged;
    if (!m_format)
    {
        ZON_WRN("ZRAVRingBuffer::DropBuffersBefore", "RB: Ringbuffer not yet initialized <%s>", m_name.c_str());
        return ZRAVResult::ErrInvalidState;
    }
    auto* audio = m_formatState.load() == kAudioFormat ? static_cast<ZRAVAudioFormat*>(m_format.get()) : nullptr;
    if (!audio)
        return ZRAVResult::ErrNullPointer;

    const ZRAVTimestamp readTime(m_readTime.load());
    // The same millisecond test as the lock-free one, repeated because the read time may have
    // moved since.
    if (!(readTime.GetUSeconds() / 1000 < timestamp.GetUSeconds() / 1000))
        return ZRAVResult::OkNoDataChanged;

    // Example: read time 1,000,000 µs and timestamp 1,025,000 µs give a 25 ms gap, which is 4,800
    // bytes at 192,000 bytes per second. An 8 ms gap converts back to less than kMinDropMs and
    // changes nothing.
    const ZRAVDuration gap = timestamp - readTime;
    const int64_t size = audio->GetSizeFromDuration(gap);
    if (audio->GetDurationFromSize(size).GetUSeconds() / 1000 < kMinDropMs)
        return ZRAVResult::OkNoDataChanged;

    // With preserve on, a ring holding 100 ms or less is left alone, and the result is Ok rather
    // than OkNoDataChanged.
    if (m_preserve && waiting <= audio->GetSizeFromDuration(ZRAVDuration(kPreserveUs)))
        return ZRAVResult::Ok;

    // Dropping the whole gap would empty the ring, so the ring is refilled with silence instead;
    // that writes bytes and therefore needs the producer mutex too.
    if (size >= waiting)
    {
        if (!bothHeld)
        {
            needBoth = true;
            return ZRAVResult::ErrInsufficientMemory;
        }
        m_dropShortLog->Print("ZRAVRingBuffer::DropBuffersBefore",
                              "RB: %s: Drop %d bytes (%d ms) => Not enough data: only %d available <%s>",
                              ZRAVDuration(timestamp).ToString().c_str(), ClampToInt32(size),
                              static_cast<int>(gap.GetUSeconds() / 1000), static_cast<int>(waiting), m_name.c_str());
        // The latency is half the ring or 100 ms, whichever is less; the result stays
        // ErrInsufficientMemory even after the silence is written.
        const ZRAVDuration halfRing = audio->GetDurationFromSize(m_bytes.GetCapacity() / 2);
        const ZRAVDuration latency = halfRing.GetUSeconds() < kPreserveUs ? halfRing : ZRAVDuration(kPreserveUs);
        MoveReadPointer(latency);
        return ZRAVResult::ErrInsufficientMemory;
    }

    const int skipped = m_bytes.ReadUnlocked(nullptr, static_cast<int32_t>(size), true);
    if (skipped > 0)
    {
        const ZRAVDuration skippedDuration = audio->GetDurationFromSize(skipped);
        // Drops of 1 ms or less are not logged.
        if (skippedDuration.GetUSeconds() > ZRAVDuration::OneMillisecond().GetUSeconds())
        {
            m_droppedLog->Print("ZRAVRingBuffer::DropBuffersBefore",
                                "RB: Dropped %6d of %6d bytes (%s...%s -> %3d msec) <%s>", skipped,
                                static_cast<int>(waiting), ZRAVDuration(readTime).ToString().c_str(),
                                ZRAVDuration(timestamp).ToString().c_str(),
                                static_cast<int>(skippedDuration.GetUSeconds() / 1000), m_name.c_str());
        }
        // The read time is set to timestamp itself rather than advanced by the skipped duration.
        m_readTime.store(timestamp.GetUSeconds());
    }
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVRingBuffer::MoveReadPointer(const ZRAVDuration& duration)
{
    BothSides hold(*this);
    auto audio = AudioFormat();
    if (!audio)
        return ZRAVResult::ErrNullPointer;
    const ZRAVTimestamp writeTime(m_writeTime.load());
    if (writeTime.GetUSeconds() == -1)
        return ZRAVResult::ErrNotInitialized;
    // duration must be non-negative and shorter than the whole ring holds, so that the silence
    // fits.
    if (duration.GetUSeconds() < 0 || !(duration < audio->GetDurationFromSize(m_bytes.GetCapacity())))
        return ZRAVResult::ErrInvalidParameter;
    // The write time stays; only the read side moves back by duration.
    const ZRAVTimestamp readTime = writeTime + (-duration);
    // Refused when the write time is less than duration, because the read time would then be
    // negative.
    if (readTime.GetUSeconds() < 0)
        return ZRAVResult::ErrInvalidState;

    // Reset drops every waiting byte, so afterwards the ring holds only the silence.
    m_bytes.Reset();
    static const uint8_t kSilence[4096] = {};
    // Written in chunks of up to 4,096 zero bytes; for example, 100 ms at 192,000 bytes per second
    // is 19,200 bytes, written as four chunks of 4,096 and one of 2,816.
    int64_t remaining = audio->GetSizeFromDuration(duration);
    while (remaining > 0)
    {
        const int32_t chunk = remaining < static_cast<int64_t>(sizeof(kSilence))
                                  ? static_cast<int32_t>(remaining)
                                  : static_cast<int32_t>(sizeof(kSilence));
        m_bytes.Write(kSilence, chunk, nullptr, m_discardHalf);
        remaining -= chunk;
    }
    m_readTime.store(readTime.GetUSeconds());
    if (m_verbose)
    {
        ZON_INF("ZRAVRingBuffer::MoveReadPointer", "RB: Move read pointer %d ms behind write pointer <%s>",
                static_cast<int>(duration.GetUSeconds() / 1000), m_name.c_str());
    }
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVRingBuffer::GetQueueStatistics(ZRAVQueueStatistics* statistics)
{
    if (!statistics)
        return ZRAVResult::ErrNullPointer;
    BothSides lock(*this);
    // Only the byte counts and the two times are filled; the pin and buffer fields stay as the
    // caller set them, and the times are -1 when unknown.
    statistics->queuedBytes = m_bytes.GetFillLevel();
    statistics->maxBytes = m_bytes.GetCapacity();
    statistics->firstTimestamp = GetReadTime();
    statistics->lastTimestamp = GetWriteTime();
    return ZRAVResult::Ok;
}

void ZRAVRingBuffer::SetFormatChangeDelegate(const std::weak_ptr<ZRAVMediaFormatChangeDelegate>& delegate)
{
    BothSides lock(*this);
    m_formatChangeDelegate = delegate;
}

void ZRAVRingBuffer::SetVerboseLogging(bool verbose)
{
    BothSides lock(*this);
    // Verbose also turns on the info line in MoveReadPointer.
    m_verbose = verbose;
    m_notEnoughDataLog->SetPlainMode(verbose);
    m_droppedLog->SetPlainMode(verbose);
    m_overwriteLog->SetPlainMode(verbose);
}

void ZRAVRingBuffer::SetPreserveBuffer(bool preserve)
{
    BothSides lock(*this);
    // Read by DropLocked under the consumer mutex.
    m_preserve = preserve;
}

ZRAVTimestamp ZRAVRingBuffer::GetReadTime()
{
    // Lock-free; -1 means unknown, as after Start, Flush, Deinit or before the first add.
    return ZRAVTimestamp(m_readTime.load());
}

ZRAVTimestamp ZRAVRingBuffer::GetWriteTime()
{
    return ZRAVTimestamp(m_writeTime.load());
}

std::shared_ptr<ZRAVMediaFormat> ZRAVRingBuffer::GetFormat()
{
    CZonThreadMutexLock lock(m_consumerMutex);
    return m_format;
}

bool ZRAVRingBuffer::IsDiscardingHalf()
{
    BothSides lock(*this);
    return m_discardHalf;
}
