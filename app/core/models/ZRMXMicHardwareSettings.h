#pragma once

// The microphone hardware values read in one poll, and the interface through
// which the hardware-settings reader reports their changes.

#include "ZRMXMicrophoneInterface.h"

#include <string>
#include <vector>

// The engine's values of the seven keys, read in one call.
using ZRMXMicHardwareSettings = ZRMXMicrophoneHardwareValues;

// Observers are held weakly by the reader and called on the GUI thread.
class ZRMXTervaneMicHardwareSettingsObserver
{
public:
    // The changed keys are in the field order of ZRMXMicHardwareSettings.
    virtual void hardwareSettingsChanged(const std::string& hardwareId, const ZRMXMicHardwareSettings& values,
                                         const std::vector<std::string>& changedKeys) = 0;

protected:
    ~ZRMXTervaneMicHardwareSettingsObserver() = default;
};
