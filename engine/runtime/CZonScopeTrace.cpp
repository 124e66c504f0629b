// Scope trace with per-thread indentation.

#include "CZonScopeTrace.h"

#include "ZonSystem.h"
#include "ZonThreadMutex.h"
#include "ZonTime.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace
{

// Longest indent kept, at one space per open scope.
constexpr size_t kIndentMax = 256;

struct ZonScopeNesting
{
    int32_t threadId = -1;
    uint8_t depth = 0;
    char indent[kIndentMax + 1] = "";
};

// Created during static initialisation and never destroyed, so that scopes
// traced by static destructors still find it. Null before it is created.
struct ZonScopeTraceState
{
    CZonThreadMutex mutex;
    std::map<int32_t, ZonScopeNesting> threads;
};
ZonScopeTraceState* g_scopeTraceState = nullptr;

struct ZonScopeTraceStateCreator
{
    ZonScopeTraceStateCreator() { g_scopeTraceState = new ZonScopeTraceState(); }
};
// Priority 110 builds the state before static objects with a higher or no init_priority, so their
// constructors can already trace.
__attribute__((init_priority(110))) ZonScopeTraceStateCreator s_scopeTraceStateCreator;

// The line text of an entry or exit: the indent, the mark and the function
// text, cut to 255 characters.
void FormatScopeText(char (&text)[256], const char* indent, char mark, const char* function)
{
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
    snprintf(text, sizeof text, "%s%c %s", indent, mark, function);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

void CopyCut(char* target, size_t size, const char* text)
{
    // Copies at most size-1 characters and always terminates; a null text gives an empty string.
    size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    memcpy(target, text != nullptr ? text : "", length);
    target[length] = '\0';
}

} // namespace

CZonScopeTrace::CZonScopeTrace(const char* functionText, const ZonLogUnitChannel& channel, int level)
    : m_module("zon"), m_function(""), m_channel(&channel), m_level(level), m_startMs(ZonTime_GetLocalTimeUs() / 1000),
      m_enabled(ZonLog_IsEnabled(channel.channel, level)), m_threadId(-1)
{
    ZonScopeTraceState* state = g_scopeTraceState;
    if (state == nullptr)
        m_enabled = false;
    // A trace disabled at entry stays silent on exit too, even if the level is switched on in
    // between.
    if (!m_enabled)
        return;
    CopyCut(m_function, sizeof m_function, functionText);
    m_threadId = ZonThread_GetCurrentThreadId();

    char text[256];
    {
        CZonThreadMutexLock lock(state->mutex);
        // A thread's record is made on its first traced scope and kept afterwards.
        ZonScopeNesting& nesting = state->threads[m_threadId];
        nesting.threadId = m_threadId;
        // The entry line uses the indent before this scope adds its space, so the outermost scope
        // starts with the mark.
        FormatScopeText(text, nesting.indent, '\\', m_function);
        ++nesting.depth;
        const size_t indentLength = strlen(nesting.indent);
        if (indentLength < kIndentMax)
        {
            nesting.indent[indentLength] = ' ';
            nesting.indent[indentLength + 1] = '\0';
        }
    }
    // The line was built into a local buffer under the lock, so logging runs after the lock is
    // released.
    dbgprintf_(m_level, m_module, ZonLog_ChannelName(m_channel->channel), text, "%s", "");
}

CZonScopeTrace::~CZonScopeTrace()
{
    if (!m_enabled)
        return;
    ZonScopeTraceState* state = g_scopeTraceState;
    if (state == nullptr)
        return;
    CZonThreadMutexLock lock(state->mutex);
    ZonScopeNesting& nesting = state->threads[m_threadId];
    --nesting.depth;
    // An 8-bit depth is always below kIndentMax: no clamp needed.
    static_assert(kIndentMax > UINT8_MAX, "the indent holds every depth");
    const size_t depth = nesting.depth;
    // Cutting the indent to the new depth gives the exit line the same indent as its entry line.
    // Leaving the outermost scope cuts it to empty.
    if (strlen(nesting.indent) > depth)
        nesting.indent[depth] = '\0';
    char text[256];
    FormatScopeText(text, nesting.indent, '/', m_function);
    // Whole milliseconds from entry to exit, both read from the local microsecond clock.
    const long long elapsed = ZonTime_GetLocalTimeUs() / 1000 - m_startMs;
    dbgprintf_(m_level, m_module, ZonLog_ChannelName(m_channel->channel), text, "(%lld msec)", elapsed);
}
