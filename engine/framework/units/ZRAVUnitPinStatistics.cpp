/*
 * Gathers each pin's frame count, byte total and timestamp continuity from the buffers the pin
 * accepts, and logs them as one table row.
 */
#include "ZRAVUnitPinStatistics.h"

#include "ZRAVMediaBuffer.h"
#include "ZonLog.h"

// Pins log on the channel of the units that own them.
ZON_LOG_CHANNEL("ZRAVUnit");

void ZRAVUnitPinStatistics::Count(const ZRAVMediaBuffer* buffer)
{
    if (buffer != nullptr)
    {
        ++frames;
        bytes += buffer->GetDataSize();
        const ZRAVTimestamp timestamp = buffer->GetTimestamp();
        const ZRAVDuration duration = buffer->GetDuration();
        // Buffers without a positive duration skip the continuity check and leave expectedNext
        // alone, so the next buffer is compared with the end of the last timed one.
        if (duration.GetUSeconds() > 0)
        {
            // The first timed buffer after a clear only sets the expectation.
            if (expectedNext.GetUSeconds() >= 0)
            {
                // For example, a buffer at 1000 µs lasting 500 µs expects the next to start at
                // 1500; one starting at 1600 counts a gap and adds -100 µs to lost.
                const ZRAVDuration difference = expectedNext - timestamp;
                const int64_t d = difference.GetUSeconds();
                if (d < -1 || d > 1)
                {
                    ++gaps;
                    lost += difference;
                }
            }
            expectedNext = timestamp + duration;
        }
        last = timestamp;
        hasTimestamp = true;
    }
    received = true;
}

void ZRAVUnitPinStatistics::Clear()
{
    received = false;
    frames = 0;
    bytes = 0;
    gaps = 0;
    lost = ZRAVDuration(-1);
    hasTimestamp = false;
    expectedNext = ZRAVTimestamp(-1);
}

void ZRAVUnitPinStatistics::Dump(bool input, int32_t pinNumber) const
{
    if (!hasTimestamp)
        return;
    ZON_INF("ZRAVUnitPinStatistics::Dump",
            "| %3s %2d | Frames: %8lld | Bytes: %20lld | Gaps: %8lld | Lost: %+.03f sec |\n", input ? "In" : "Out",
            pinNumber, static_cast<long long>(frames), static_cast<long long>(bytes), static_cast<long long>(gaps),
            static_cast<double>(lost.GetUSeconds()) / 1000000.0);
}
