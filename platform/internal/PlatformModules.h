#pragma once

// System libraries that are part of every Windows process and that callers
// find with GetModuleHandleW and GetProcAddress (internal).

#include "WinLoader.h"

namespace mixora::platform
{

// The pseudo module of a system library such as "ntdll.dll" (letter case
// ignored), or null.
HMODULE FindSystemModule(const char16_t* name);
bool IsSystemModule(HMODULE module);
// An entry point of a system module, or null.
FARPROC FindSystemProc(HMODULE module, const char* name);

} // namespace mixora::platform
