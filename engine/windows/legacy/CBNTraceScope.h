#pragma once

// A scope of the legacy trace library: traces the entry ("\ name(args)") on
// construction and the exit with the elapsed seconds ("/ name() (0.012 sec)")
// on destruction, when the calling thread's record enables the level and
// category at construction. A stack object of one thread.

#include "WinTypes.h"

#include <cstdint>

class CBNTraceScope
{
public:
    CBNTraceScope(int level, DWORD category, const WCHAR* functionName, const WCHAR* argumentText);
    ~CBNTraceScope();
    CBNTraceScope(const CBNTraceScope&) = delete;
    CBNTraceScope& operator=(const CBNTraceScope&) = delete;

private:
    static constexpr size_t kNameUnits = 512;

    bool m_enabled = false;
    int m_level = 0;
    DWORD m_category = 0;
    WCHAR m_functionName[kNameUnits] = {};
    DWORD m_startMs = 0;
};
