/*
 * Throws each nonzero status as a plain int32_t unless the process-wide atomic no-throw flag is
 * set.
 */
#include "ZonResult.h"

#include <atomic>

namespace
{
std::atomic<bool> s_noThrow{false};
}

void ZonResult_ThrowIfFailed(int32_t status)
{
    if (status != 0 && !s_noThrow.load(std::memory_order_relaxed))
    {
        throw status;
    }
}

void ZonResult_SetNoThrow(bool noThrow)
{
    s_noThrow.store(noThrow, std::memory_order_relaxed);
}

bool ZonResult_GetNoThrow()
{
    return s_noThrow.load(std::memory_order_relaxed);
}
