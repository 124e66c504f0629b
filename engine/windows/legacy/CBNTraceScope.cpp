/*
 * Decides once, in the constructor, whether the scope traces. The destructor only looks at
 * m_enabled, so a change of the trace settings in between does not affect the exit line.
 */
#include "CBNTraceScope.h"

#include "BNDebug.h"
#include "BNWideFormat.h"

#include "WinSync.h"

CBNTraceScope::CBNTraceScope(int level, DWORD category, const WCHAR* functionName, const WCHAR* argumentText)
{
    if (level == 0 || !BNDEBUG_IsTraceEnabled(GetCurrentProcessId(), GetCurrentThreadId(), level, category, nullptr))
        return;
    m_enabled = true;
    m_level = level;
    m_category = category;
    BNWideCopy(m_functionName, kNameUnits,
               functionName != nullptr ? std::u16string(functionName, BNWideLength(functionName, kNameUnits))
                                       : std::u16string());
    m_startMs = timeGetTime();
    BNDEBUG_TraceEnter(level, category, u"%s(%s)\n", m_functionName, argumentText != nullptr ? argumentText : u"");
}

CBNTraceScope::~CBNTraceScope()
{
    if (!m_enabled)
        return;
    // Unsigned subtraction keeps the difference right across one wrap of the millisecond counter;
    // 12 ms prints as 0.012 sec.
    const DWORD elapsed = timeGetTime() - m_startMs;
    BNDEBUG_TraceLeave(m_level, m_category, u"%s() (%.3f sec)\n", m_functionName,
                       static_cast<double>(elapsed) / 1000.0);
}
