#pragma once

// The record from which the filter factory builds a filter; the filter
// base keeps a copy.

#include <cstdint>

// Filter types the factory knows. A device unit has type 0.
enum ZRAVFilterType : int32_t
{
    ZRAVFilterTypeNone = 0,
    ZRAVFilterTypeProcessor = 1,
    ZRAVFilterTypeAudioConverter = 6,
    // Asked for by sources as their output filter; no unit has it.
    ZRAVFilterTypeOutputFilter = 7,
    ZRAVFilterTypeAudioMixerPCM = 8,
    ZRAVFilterTypeFilterDelay = 9,
    ZRAVFilterTypeAudioLevelmeter = 10,
};

struct ZRAVFilterConfiguration
{
    int32_t filterType = ZRAVFilterTypeNone;
    // The default Init gives the input pins ThreadedBlocking instead of
    // Threaded.
    bool blockingInput = false;
};
