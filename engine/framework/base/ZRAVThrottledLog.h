#pragma once

// A log line for recurring diagnostics (a full queue, a mismatched buffer):
// written at most once per interval, saying how many calls were suppressed
// since the last written line. Lines carry the "ZRAVLogging" channel name
// whichever unit owns the object, and no enable bit is tested.
// Used by its owner's thread only; it has no lock.

#include "ZRAVDuration.h"

#include <cstdint>
#include <string>

class ZRAVThrottledLog
{
public:
    // Intervals below 101 ms let only the first call through (outside plain
    // mode).
    ZRAVThrottledLog(const ZRAVDuration& interval, int level);

    // Writes the line when it is due; true when it was written.
    bool Print(const char* functionName, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Whether the next Print would write; a caller whose arguments cost
    // something to make (a name to look up) asks first and calls Skip
    // instead of Print when it is not due. Skip counts the call as Print
    // counts a suppressed one.
    bool IsDue() const;
    void Skip()
    {
        ++m_skippedCount;
        ++m_callCount;
    }

    // Plain mode writes every call, with the message alone. The owner sets
    // it together with its own verbose-logging switch.
    void SetPlainMode(bool plain) { m_plainMode = plain; }
    bool IsPlainMode() const { return m_plainMode; }

private:
    int64_t m_intervalUs;
    int32_t m_level;
    std::string m_channelName;
    int32_t m_callCount = 0;
    int32_t m_skippedCount = 0;
    int64_t m_lastWrittenUs = -1;
    bool m_plainMode = false;
};
