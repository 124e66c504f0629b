#pragma once

// How a buffer handed to a pin travels on. Values outside the list behave
// like None.

#include <cstdint>

enum class ZRAVPinMode : int32_t
{
    None = 0,
    Passthrough = 1,
    Threaded = 2,
    ThreadedBlocking = 3,
    Pull = 4,
    PullBlocking = 5,
    PullRingBuffer = 6,
};

// "None", "Passthrough", "Threaded", "ThreadedBlocking", "Pull",
// "PullBlocking", "PullRingBuffer"; "Unknown" for any other value.
const char* ZRAVPinMode_GetName(ZRAVPinMode mode);
