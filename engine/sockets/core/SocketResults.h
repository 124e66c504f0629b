#pragma once

// Status codes, special positions and frequently used system codes of the
// sound-socket library. Counts, positions and lengths are signed 64-bit
// frame numbers everywhere in the library.

#include "WinError.h"

#include <cstdint>

// Failures of the socket library (facility 0xC00, see SocketResultNames40).
constexpr int32_t kSocketErrTimedOut = static_cast<int32_t>(0x8C000001u);
constexpr int32_t kSocketErrEndOfStream = static_cast<int32_t>(0x8C000002u);
constexpr int32_t kSocketErrIo = static_cast<int32_t>(0x8C000003u);
constexpr int32_t kSocketErrParameter = static_cast<int32_t>(0x8C000004u);
constexpr int32_t kSocketErrState = static_cast<int32_t>(0x8C000005u);
constexpr int32_t kSocketErrUnblocked = static_cast<int32_t>(0x8C000006u);
constexpr int32_t kSocketErrPartial = static_cast<int32_t>(0x8C000007u);
constexpr int32_t kSocketErrReentrancy = static_cast<int32_t>(0x8C000008u);

// Any exception that is neither a status code nor an allocation failure is
// reported as ERROR_UNHANDLED_EXCEPTION (0x8007023E). E_NOTIMPL, E_POINTER
// and E_OUTOFMEMORY come from the system's result codes.
constexpr int32_t kSocketErrUnhandledException = HRESULT_FROM_WIN32(574);
// Raised by the caching buffer when an upstream comes back short after the
// end of its stream was already known.
constexpr int32_t kSocketErrEndMoved = -39;

// No position in a request; as a stream length: the end is not known yet.
// Deliberately not INT32_MIN.
constexpr int64_t kPositionNone = -2147483647LL;
// Constructor argument of a sub-request only: take the parent's position.
constexpr int64_t kPositionInherit = -2147483646LL;
