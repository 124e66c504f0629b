#pragma once

// The program's copy of the microphone's persisted hardware settings, and
// the path by which the user's changes reach the main microphone: each
// setter changes the copy and writes the one matching property at once
// (mute and output mute stay in the copy). GUI thread.

#include "ZRMXMicHardwareSettings.h"
#include "ZRMXMicrophoneSettings.h"

#include <memory>
#include <string>

class ZRMXLevelmeterStereoMicModel;

class MicSettingsModel
{
public:
    // Reads the record from the engine and writes it to a connected
    // microphone.
    MicSettingsModel();

    std::shared_ptr<ZRMXLevelmeterStereoMicModel> levelmeterModel() const { return mLevelmeterModel; }

    void reload();
    bool isLoaded() const { return mLoaded; }
    ZRMX_Settings::ZRMXMicrophoneSettings settings() const { return mSettings; }

    double gain() const;
    double outputVolume() const;
    double directMonitorVolume() const;
    double polarization() const;
    bool isLowCutOn() const;
    bool isClipGuardOn() const;
    bool isMuted() const;
    void setGain(double gain);
    void setOutputVolume(double volume);
    void setDirectMonitorVolume(double volume);
    void setPolarization(double polarization);
    void setLowCutOn(bool on);
    void setClipGuardOn(bool on);

    // The stored name, or the microphone's default name when it is empty.
    std::string customName() const;
    void setCustomName(const std::string& name);
    std::string defaultName() const;
    // "%x.%x.%x", "" without a microphone.
    std::string firmwareVersionText() const;

    void applySettingsToMicrophone();
    // Takes polled values (the levels clamped to 0..1); writes nothing.
    void updateFromHardwareSettings(const ZRMXMicHardwareSettings& values);

private:
    std::shared_ptr<ZRMXLevelmeterStereoMicModel> mLevelmeterModel;
    ZRMX_Settings::ZRMXMicrophoneSettings mSettings;
    bool mLoaded = false;
};
