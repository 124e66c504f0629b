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

int32_t ClampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return value < 0 ? 0 : static_cast<int32_t>(value);
}
} // namespace

ZRAVRingBuffer::ZRAVRingBuffer(const std::string& name)
    : m_bytes(name.c_str()), m_writeTime(-1), m_readTime(-1), m_name(name),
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
    return std::dynamic_pointer_cast<ZRAVAudioFormat>(m_format);
}

ZRAVResult ZRAVRingBuffer::Start()
{
    CZonThreadMutexLock lock(m_mutex);
    m_readTime = ZRAVTimestamp(-1);
    m_writeTime = ZRAVTimestamp(-1);
    return ZRAVResult::Ok;
}

void ZRAVRingBuffer::Deinit()
{
    CZonThreadMutexLock lock(m_mutex);
    m_bytes.Free();
    m_format.reset();
    m_readTime = ZRAVTimestamp(-1);
    m_writeTime = ZRAVTimestamp(-1);
}

void ZRAVRingBuffer::Flush()
{
    CZonThreadMutexLock lock(m_mutex);
    ZON_INF("ZRAVRingBuffer::Flush", "RB: Flush() <%s>", m_name.c_str());
    m_bytes.Reset();
    m_readTime = ZRAVTimestamp(-1);
    m_writeTime = ZRAVTimestamp(-1);
}

void ZRAVRingBuffer::EnsureSize(int size)
{
    CZonThreadMutexLock lock(m_mutex);
    if (m_bytes.GetFillLevel() < size)
        m_bytes.Create(size);
}

int ZRAVRingBuffer::GetSize()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_bytes.GetFillLevel();
}

ZRAVResult ZRAVRingBuffer::ChangeFormat(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    std::shared_ptr<ZRAVMediaFormat> format;
    ZRAVResult result = buffer->CopyFormat(format);
    if (result.Failed())
        return result;
    if (m_format)
    {
        // Bytes of the old format would read as noise in the new one.
        m_bytes.Reset();
        m_readTime = buffer->GetTimestamp();
        m_writeTime = ZRAVTimestamp(-1);
    }
    m_format = format;
    if (auto delegate = m_formatChangeDelegate.lock())
        delegate->OnMediaFormatChanged(nullptr, buffer);
    auto audio = AudioFormat();
    if (audio && audio->GetDurationFromSize(m_bytes.GetCapacity()) < ZRAVDuration::OneSecond() / 2.0)
        m_discardHalf = true;
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVRingBuffer::AddBuffer(const std::shared_ptr<ZRAVMediaBuffer>& buffer)
{
    if (!buffer)
        return ZRAVResult::ErrNullPointer;
    const ZRAVTimestamp timestamp = buffer->GetTimestamp();
    if (timestamp.GetUSeconds() < 0)
        return ZRAVResult::ErrInvalidParameter;

    ZRAVResult result;
    std::shared_ptr<ZRAVBufferRAM> memory;
    ZRAVBufferLock hold(buffer, memory, &result);
    if (result.Failed())
        return result;

    CZonThreadMutexLock lock(m_mutex);
    if (!m_format || !buffer->IsMediaFormat(m_format))
    {
        result = ChangeFormat(buffer);
        if (result.Failed())
            return result;
    }

    bool overrun = false;
    m_bytes.Write(memory->GetData(), ClampToInt32(memory->GetValidSize()), &overrun, m_discardHalf);
    if (overrun)
    {
        m_overwriteLog->Print("ZRAVRingBuffer::AddBuffer",
                              "RB: Ringbuffer overwrite - reset read timestamp to current write pos %s (was %s) <%s>",
                              ZRAVDuration(timestamp).ToString().c_str(), ZRAVDuration(m_readTime).ToString().c_str(),
                              m_name.c_str());
        m_readTime = timestamp;
    }
    if (m_readTime.GetUSeconds() == -1)
        m_readTime = timestamp;
    m_writeTime = timestamp + buffer->GetDuration();
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVRingBuffer::PullAudioBuffer(const ZRAVTimestamp& timestamp, std::shared_ptr<ZRAVAudioBuffer>* out,
                                           const ZRAVDuration& duration)
{
    CZonThreadMutexLock lock(m_mutex);
    if (m_bytes.GetFillLevel() <= 0)
        return ZRAVResult::ErrNoData;
    if (!out)
        return ZRAVResult::ErrNullPointer;
    if (!m_format)
    {
        ZON_WRN("ZRAVRingBuffer::PullAudioBuffer", "RB: Ringbuffer not yet initialized <%s>", m_name.c_str());
        return ZRAVResult::ErrInvalidState;
    }
    if (duration.GetUSeconds() <= kMinPullDurationUs)
    {
        ZON_WRN("ZRAVRingBuffer::PullAudioBuffer", "RB: Requested audio buffer duration too small: %s <%s>",
                duration.ToString().c_str(), m_name.c_str());
        return ZRAVResult::ErrInvalidParameter;
    }
    auto audio = AudioFormat();
    if (!audio)
        return ZRAVResult::ErrNullPointer;
    return PullAudioBuffer(timestamp, out, audio->GetFramesFromDuration(duration));
}

ZRAVResult ZRAVRingBuffer::PullAudioBuffer(const ZRAVTimestamp& /*timestamp*/, std::shared_ptr<ZRAVAudioBuffer>* out,
                                           int64_t frameCount)
{
    CZonThreadMutexLock lock(m_mutex);
    const int64_t waiting = m_bytes.GetFillLevel();
    if (waiting <= 0)
        return ZRAVResult::ErrNoData;
    if (!out)
        return ZRAVResult::ErrNullPointer;
    if (!m_format)
    {
        ZON_WRN("ZRAVRingBuffer::PullAudioBuffer", "%s", "RB: Ringbuffer not yet initialized");
        return ZRAVResult::ErrInvalidState;
    }
    auto audio = AudioFormat();
    if (!audio)
        return ZRAVResult::ErrNullPointer;
    const int64_t frameSize = audio->GetFrameSize();
    if (frameCount <= 0 || frameSize <= 0)
        return ZRAVResult::ErrInvalidParameter;

    // Compared in frames first, so that a huge count cannot overflow.
    if (frameCount > waiting / frameSize)
    {
        const int64_t requested = frameCount > std::numeric_limits<int32_t>::max() / frameSize
                                      ? std::numeric_limits<int32_t>::max()
                                      : frameCount * frameSize;
        m_notEnoughDataLog->Print("ZRAVRingBuffer::PullAudioBuffer",
                                  "RB: NOT ENOUGH DATA: read %d, max %d bytes <%s> - return error",
                                  static_cast<int>(requested), static_cast<int>(waiting), m_name.c_str());
        return ZRAVResult::ErrInsufficientMemory;
    }
    const int64_t size = frameCount * frameSize;

    std::shared_ptr<ZRAVAudioBuffer> pulled = ZRAVAudioBuffer::GetAudioBuffer(m_name, size, *audio, nullptr, 0);
    if (!pulled)
        return ZRAVResult::ErrNullPointer;

    ZRAVResult result = ZRAVResult::ErrNoData;
    ZRAVResult locked;
    std::shared_ptr<ZRAVBufferRAM> memory;
    ZRAVRawBufferLock writer(pulled, memory, &locked);
    if (locked.Failed())
    {
        ZON_ERR("ZRAVRingBuffer::PullAudioBuffer", "%s", "RB: Couldn't unlock write buffer");
        return result;
    }

    const int read = m_bytes.Read(memory->GetData(), static_cast<int32_t>(size), false);
    const ZRAVDuration readDuration = audio->GetDurationFromSize(read);
    if (read == size)
    {
        result = ZRAVResult::Ok;
    }
    else
    {
        result = ZRAVResult::ErrInsufficientMemory;
        m_notEnoughDataLog->Print(
            "ZRAVRingBuffer::PullAudioBuffer", "RB: NOT ENOUGH DATA: Only read %d instead of %d bytes (%3d msec) <%s>",
            read, static_cast<int>(size), static_cast<int>(readDuration.GetUSeconds() / 1000), m_name.c_str());
    }
    memory->SetDataSize(read);
    pulled->SetTimestamp(m_readTime);
    pulled->SetDuration(readDuration);
    *out = pulled;
    m_readTime += readDuration;
    return result;
}

ZRAVResult ZRAVRingBuffer::DropBuffersBefore(const ZRAVTimestamp& timestamp)
{
    CZonThreadMutexLock lock(m_mutex);
    const int64_t waiting = m_bytes.GetFillLevel();
    if (waiting <= 0)
        return ZRAVResult::OkNoDataChanged;
    if (!m_format)
    {
        ZON_WRN("ZRAVRingBuffer::DropBuffersBefore", "RB: Ringbuffer not yet initialized <%s>", m_name.c_str());
        return ZRAVResult::ErrInvalidState;
    }
    auto audio = AudioFormat();
    if (!audio)
        return ZRAVResult::ErrNullPointer;

    if (!(m_readTime.GetUSeconds() / 1000 < timestamp.GetUSeconds() / 1000))
        return ZRAVResult::OkNoDataChanged;

    const ZRAVDuration gap = timestamp - m_readTime;
    const int64_t size = audio->GetSizeFromDuration(gap);
    if (audio->GetDurationFromSize(size).GetUSeconds() / 1000 < kMinDropMs)
        return ZRAVResult::OkNoDataChanged;

    if (m_preserve && waiting <= audio->GetSizeFromDuration(ZRAVDuration(kPreserveUs)))
        return ZRAVResult::Ok;

    if (size >= waiting)
    {
        m_dropShortLog->Print("ZRAVRingBuffer::DropBuffersBefore",
                              "RB: %s: Drop %d bytes (%d ms) => Not enough data: only %d available <%s>",
                              ZRAVDuration(timestamp).ToString().c_str(), ClampToInt32(size),
                              static_cast<int>(gap.GetUSeconds() / 1000), static_cast<int>(waiting), m_name.c_str());
        const ZRAVDuration halfRing = audio->GetDurationFromSize(m_bytes.GetCapacity() / 2);
        const ZRAVDuration latency = halfRing.GetUSeconds() < kPreserveUs ? halfRing : ZRAVDuration(kPreserveUs);
        MoveReadPointer(latency);
        return ZRAVResult::ErrInsufficientMemory;
    }

    const ZRAVTimestamp before = m_readTime;
    const int skipped = m_bytes.Skip(static_cast<int32_t>(size));
    if (skipped > 0)
    {
        const ZRAVDuration skippedDuration = audio->GetDurationFromSize(skipped);
        if (skippedDuration.GetUSeconds() > ZRAVDuration::OneMillisecond().GetUSeconds())
        {
            m_droppedLog->Print("ZRAVRingBuffer::DropBuffersBefore",
                                "RB: Dropped %6d of %6d bytes (%s...%s -> %3d msec) <%s>", skipped,
                                static_cast<int>(waiting), ZRAVDuration(before).ToString().c_str(),
                                ZRAVDuration(timestamp).ToString().c_str(),
                                static_cast<int>(skippedDuration.GetUSeconds() / 1000), m_name.c_str());
        }
        m_readTime = timestamp;
    }
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVRingBuffer::MoveReadPointer(const ZRAVDuration& duration)
{
    CZonThreadMutexLock lock(m_mutex);
    auto audio = AudioFormat();
    if (!audio)
        return ZRAVResult::ErrNullPointer;
    if (m_writeTime.GetUSeconds() == -1)
        return ZRAVResult::ErrNotInitialized;
    if (duration.GetUSeconds() < 0 || !(duration < audio->GetDurationFromSize(m_bytes.GetCapacity())))
        return ZRAVResult::ErrInvalidParameter;
    const ZRAVTimestamp readTime = m_writeTime + (-duration);
    if (readTime.GetUSeconds() < 0)
        return ZRAVResult::ErrInvalidState;

    m_bytes.Reset();
    static const uint8_t kSilence[4096] = {};
    int64_t remaining = audio->GetSizeFromDuration(duration);
    while (remaining > 0)
    {
        const int32_t chunk = remaining < static_cast<int64_t>(sizeof(kSilence))
                                  ? static_cast<int32_t>(remaining)
                                  : static_cast<int32_t>(sizeof(kSilence));
        m_bytes.Write(kSilence, chunk, nullptr, m_discardHalf);
        remaining -= chunk;
    }
    m_readTime = readTime;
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
    CZonThreadMutexLock lock(m_mutex);
    statistics->queuedBytes = m_bytes.GetFillLevel();
    statistics->maxBytes = m_bytes.GetCapacity();
    statistics->firstTimestamp = m_readTime;
    statistics->lastTimestamp = m_writeTime;
    return ZRAVResult::Ok;
}

void ZRAVRingBuffer::SetFormatChangeDelegate(const std::weak_ptr<ZRAVMediaFormatChangeDelegate>& delegate)
{
    CZonThreadMutexLock lock(m_mutex);
    m_formatChangeDelegate = delegate;
}

void ZRAVRingBuffer::SetVerboseLogging(bool verbose)
{
    CZonThreadMutexLock lock(m_mutex);
    m_verbose = verbose;
    m_notEnoughDataLog->SetPlainMode(verbose);
    m_droppedLog->SetPlainMode(verbose);
    m_overwriteLog->SetPlainMode(verbose);
}

void ZRAVRingBuffer::SetPreserveBuffer(bool preserve)
{
    CZonThreadMutexLock lock(m_mutex);
    m_preserve = preserve;
}

ZRAVTimestamp ZRAVRingBuffer::GetReadTime()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_readTime;
}

ZRAVTimestamp ZRAVRingBuffer::GetWriteTime()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_writeTime;
}

std::shared_ptr<ZRAVMediaFormat> ZRAVRingBuffer::GetFormat()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_format;
}

bool ZRAVRingBuffer::IsDiscardingHalf()
{
    CZonThreadMutexLock lock(m_mutex);
    return m_discardHalf;
}
