/*
 * Maps each of the eight socket status codes to its fixed text as a string literal, so the caller
 * never frees it; any other code, including others of the same facility, gets null.
 */
#include "SocketResultNames40.h"

#include "SocketResults.h"

const char* SocketResultNames40::GetName(int32_t code) const
{
    switch (code)
    {
    case kSocketErrTimedOut:
        return "Socket operation timed out";
    case kSocketErrEndOfStream:
        return "End of socket stream";
    case kSocketErrIo:
        return "Socket I/O error";
    case kSocketErrParameter:
        return "Socket parameter error";
    case kSocketErrState:
        return "Socket state error";
    case kSocketErrUnblocked:
        return "Socket unblocked";
    case kSocketErrPartial:
        return "Socket operation completed partially";
    case kSocketErrReentrancy:
        return "Socket reentrancy check failed";
    // Codes not listed here, such as system codes, fall through to null.
    default:
        return nullptr;
    }
}
