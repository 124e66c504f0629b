#pragma once

// The microphone hardware values read in one poll, and the interface through
// which the hardware-settings reader reports their changes.

#include <string>
#include <vector>

struct ZRMXMicHardwareSettings
{
    double gain = 0.0;                // "Microphone Gain"
    double outputVolume = 0.0;        // "Microphone Output Volume"
    double directMonitorVolume = 0.0; // "Microphone DirectMonitor Volume"
    double polarization = 0.0;        // "Microphone Polarization"
    bool lowCut = false;              // "Microphone LowCut"
    bool clipGuard = false;           // "Microphone ClipGuard"
    bool mute = false;                // "Microphone Mute"
};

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
