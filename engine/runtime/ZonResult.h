#pragma once

// Status codes of the runtime's low layer: throwing a failed code, and the
// readable text of a code.

#include "ZONResultNameProvider.h"

#include <cstdint>

// Returns when status is 0; otherwise throws status as a plain int32_t.
// While the no-throw switch is on, it returns in every case.
void ZonResult_ThrowIfFailed(int32_t status);

// The library-wide no-throw switch; off unless set.
void ZonResult_SetNoThrow(bool noThrow);
bool ZonResult_GetNoThrow();

// The text of a code from the name tables, or null.
inline const char* ZonResult_GetName(int32_t code)
{
    return ZONResultNameProvider::Lookup(code);
}
