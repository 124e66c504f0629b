#pragma once

// What a pin counts of the buffers that pass through it. The values have no
// lock: the thread that adds buffers writes them, the dump and reset
// commands read and clear them under the unit's pin-list lock. They are
// diagnostics.

#include <cstdint>

#include "ZRAVDuration.h"
#include "ZRAVTimestamp.h"

class ZRAVMediaBuffer;

struct ZRAVUnitPinStatistics
{
    bool received = false;
    int64_t frames = 0;
    int64_t bytes = 0;
    // Discontinuities: a buffer that does not start where the previous one
    // ended (within 1 µs).
    int64_t gaps = 0;
    // Sum of the discontinuities (expected minus actual start).
    ZRAVDuration lost = ZRAVDuration(0);
    bool hasTimestamp = false;
    ZRAVTimestamp expectedNext = ZRAVTimestamp(-1);
    ZRAVTimestamp last = ZRAVTimestamp(-1);

    // Counts a buffer about to be queued; buffer may be empty.
    void Count(const ZRAVMediaBuffer* buffer);
    // Back to the cleared state of a stopped pin: lost becomes -1 µs and the
    // last time stamp stays.
    void Clear();
    // Logs the pin's line at INF; nothing when no time stamp was seen.
    void Dump(bool input, int32_t pinNumber) const;
};
