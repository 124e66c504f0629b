#pragma once

// Path functions of the shell's light-weight utility library. Paths are
// POSIX paths in UTF-16.

#include "WinTypes.h"

// Removes the last component and its separator (slash or backslash) in
// place; a root ("/" or "C:\") stays. TRUE when something was removed.
BOOL PathRemoveFileSpecW(LPWSTR pszPath);
