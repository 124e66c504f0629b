#pragma once

// What a pin reports about its queue. The pin sets the mode, the caller the
// input flag and pin number; the queue fills the rest.

#include "ZRAVDuration.h"
#include "ZRAVTimestamp.h"

#include <cstdint>

struct ZRAVQueueStatistics
{
    int32_t pinMode = 0;
    bool isInput = false;
    int32_t pinNumber = -1;
    double frameRate = 0.0;
    uint64_t queuedBuffers = 0;
    int64_t queuedBytes = 0;
    int64_t maxBuffers = 0;
    int64_t maxBytes = 0;
    int64_t reservedCounter = 0;
    // Time stamps of the oldest and the newest queued data; -1 when none.
    ZRAVTimestamp firstTimestamp = ZRAVTimestamp(-1);
    ZRAVTimestamp lastTimestamp = ZRAVTimestamp(-1);
    int64_t reservedValue = 0;
};
