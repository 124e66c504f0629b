// Throttled log lines.

#include "ZRAVThrottledLog.h"

#include "ZRAVTimestamp.h"
#include "ZonLog.h"

#include <cstdarg>

ZON_LOG_CHANNEL("ZRAVLogging");

namespace
{

// This is 101000 microseconds; with a shorter interval, no call after the first is ever due.
constexpr int64_t kMinimumIntervalUs = 101000;

} // namespace

// The channel name is fixed at construction from this unit's log channel, or left empty when the
// unit has none.
ZRAVThrottledLog::ZRAVThrottledLog(const ZRAVDuration& interval, int level)
    : m_intervalUs(interval.GetUSeconds()), m_level(level),
      m_channelName(ZON_LOG_UNIT.copy.channel >= 0 ? ZonLog_ChannelName(ZON_LOG_UNIT.copy.channel) : "")
{
}

bool ZRAVThrottledLog::IsDue() const
{
    // Plain mode and the first call are always due; after that a call is due once the interval has
    // passed since the last written line. Example: with a 1 s interval and the last line at 5.0 s,
    // a call at 5.4 s is skipped and one at 6.0 s is written.
    bool write = m_plainMode || m_callCount == 0;
    if (!write && m_intervalUs >= kMinimumIntervalUs)
        write = m_lastWrittenUs < 0 || ZRAVTimestamp::Now().GetUSeconds() - m_lastWrittenUs >= m_intervalUs;
    return write;
}

bool ZRAVThrottledLog::Print(const char* functionName, const char* format, ...)
{
    if (!IsDue())
    {
        Skip();
        return false;
    }

    char message[512];
    va_list args;
    va_start(args, format);
    const bool formatted = ZonLog_FormatMessage(message, sizeof message, format, args);
    va_end(args);
    if (!formatted)
    {
        // A refused format: the log has warned about it; nothing is written.
        ++m_callCount;
        return false;
    }
    {
        const char* channel = m_channelName.c_str();
        if (m_plainMode)
            dbgprintf_(m_level, "zon", channel, functionName, "%s", message);
        else if (m_callCount == 0)
            dbgprintf_(m_level, "zon", channel, functionName, "%s (SLOW: first call)", message);
        else if (m_intervalUs > 0)
            dbgprintf_(m_level, "zon", channel, functionName, "%s (SLOW: %d logs skipped, interval %.2fs)", message,
                       m_skippedCount, static_cast<double>(m_intervalUs) / 1000000.0);
        else
            dbgprintf_(m_level, "zon", channel, functionName, "%s", message);
    }
    // The time is taken after writing, and the skipped count restarts at 0 for the next line's
    // report.
    m_lastWrittenUs = ZRAVTimestamp::Now().GetUSeconds();
    m_skippedCount = 0;
    ++m_callCount;
    return true;
}
