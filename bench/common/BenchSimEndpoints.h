#pragma once

// The simulated machine's endpoints of a capture-to-render bridge: a
// microphone (a sine at the given rate) and speakers (48 kHz), both on the
// manual clock, so that the benchmark drives every period.

#include <cstdint>
#include <string>

namespace mixora::bench
{
struct BridgeEndpoints
{
    std::string microphone;
    std::string speakers;
};

// Adds both endpoints to the simulated machine; returns their device paths.
BridgeEndpoints AddBridgeEndpoints(uint32_t captureRate);
} // namespace mixora::bench
