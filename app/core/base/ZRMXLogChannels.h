#pragma once

// The program's log channels in its own copy of the channel table. All of
// them are registered, in a fixed order, at static initialisation of the
// program (before the units that declare them), so that their indexes do
// not depend on the link order; a unit that declares one of them shares its
// entry.

#include "ZonLog.h"

#include <cstddef>

// A source unit's channel: registered at static initialisation with ERR, WRN
// and INF on and DBG off, released by name at exit. Declared through
// ZRMX_LOG_CHANNEL (ZRMXLog.h).
class ZRMXLogUnit
{
public:
    explicit ZRMXLogUnit(const char* channelName);
    ZRMXLogUnit(const ZRMXLogUnit&) = delete;
    ZRMXLogUnit& operator=(const ZRMXLogUnit&) = delete;

    // The channel's index in the table, -1 when the table was full.
    int32_t channel() const { return mRegistration.copy.channel; }
    const ZonLogUnitChannel& record() const { return mRegistration.copy; }

private:
    ZonLogUnitRegistration mRegistration;
};

namespace ZRMXLogChannels
{

// The program's channels, in registration order.
size_t count();
const char* name(size_t index);

} // namespace ZRMXLogChannels
