#pragma once

// The readable texts of the socket library's status codes. One instance is
// registered with the runtime's name registry while the library is loaded
// (it answers for facility 3072, 0xC00, only).

#include "ZONResultNameProvider.h"

class SocketResultNames40 : public ZONResultNameProvider
{
public:
    SocketResultNames40() : ZONResultNameProvider(3072) {}
    // "Socket operation timed out" ... "Socket reentrancy check failed" for
    // 0x8C000001 to 0x8C000008; null for any other code.
    const char* GetName(int32_t code) const override;
};
