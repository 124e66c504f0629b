#pragma once

// Capabilities record of one Windows audio endpoint: its friendly name (in
// the base's name) and the terminal type derived from its form factor.

#include "ZRAVDeviceCapabilities.h"

#include <cstdint>

class ZRAVDeviceCapabilitiesAudioCapture : public ZRAVDeviceCapabilities
{
public:
    // Terminal types.
    static constexpr int32_t kTerminalUnknown = 0;
    static constexpr int32_t kTerminalSpeakers = 1;
    static constexpr int32_t kTerminalHeadphones = 2;
    static constexpr int32_t kTerminalMicrophone = 3;
    static constexpr int32_t kTerminalHeadset = 4;
    static constexpr int32_t kTerminalLineOrDigital = 5;

    ZRAVDeviceCapabilitiesAudioCapture() = default;
    ZRAVDeviceCapabilitiesAudioCapture(const ZRAVDeviceCapabilitiesAudioCapture&) = default;
    ZRAVDeviceCapabilitiesAudioCapture& operator=(const ZRAVDeviceCapabilitiesAudioCapture&) = default;
    ~ZRAVDeviceCapabilitiesAudioCapture() override = default;

    int32_t terminalType = kTerminalUnknown;
};
