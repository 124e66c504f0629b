#pragma once

// A traced scope: one log line when the scope is entered and one when it is
// left, indented by the calling thread's nesting depth, the exit line with
// the milliseconds spent. Create it as a local object:
//   ZON_SCOPE_TRACE("CZonRingBuffer::Create");
// Writes nothing when the unit's channel has the level switched off at entry.

#include "ZonLog.h"

#include <cstdint>

class CZonScopeTrace
{
public:
    CZonScopeTrace(const char* functionText, const ZonLogUnitChannel& channel, int level);
    ~CZonScopeTrace();
    CZonScopeTrace(const CZonScopeTrace&) = delete;
    CZonScopeTrace& operator=(const CZonScopeTrace&) = delete;

private:
    char m_module[32];
    char m_function[256];
    const ZonLogUnitChannel* m_channel;
    int32_t m_level;
    int64_t m_startMs;
    bool m_enabled;
    int32_t m_threadId;
};

// A scope trace at INF on the current file's channel (ZON_LOG_CHANNEL).
#define ZON_SCOPE_TRACE(functionText) CZonScopeTrace zonScopeTrace_(functionText, ZON_LOG_UNIT.copy, ZON_LOG_INF)
#define ZON_SCOPE_TRACE_LEVEL(functionText, level) CZonScopeTrace zonScopeTrace_(functionText, ZON_LOG_UNIT.copy, level)
