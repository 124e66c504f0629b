/*
 * Maps each pin mode to a fixed name string.
 */
#include "ZRAVPinMode.h"

const char* ZRAVPinMode_GetName(ZRAVPinMode mode)
{
    switch (mode)
    {
    case ZRAVPinMode::None:
        return "None";
    case ZRAVPinMode::Passthrough:
        return "Passthrough";
    case ZRAVPinMode::Threaded:
        return "Threaded";
    case ZRAVPinMode::ThreadedBlocking:
        return "ThreadedBlocking";
    case ZRAVPinMode::Pull:
        return "Pull";
    case ZRAVPinMode::PullBlocking:
        return "PullBlocking";
    case ZRAVPinMode::PullRingBuffer:
        return "PullRingBuffer";
    }
    // Reached for any value outside the enumerators, since the enum can hold any int32_t.
    return "Unknown";
}
