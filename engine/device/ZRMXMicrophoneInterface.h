#pragma once

// What the engine can ask of a microphone: its connection, the settings
// block transfer and the fields of the cached block. The microphone object
// and the microphone helper implement it.

#include "ZRAVResult.h"
#include "ZRMXFirmwareVersion.h"

#include <cstdint>
#include <string>

class ZRMXMicrophoneInterface
{
public:
    static constexpr int64_t kVolumeSelectTypeGain = 1;
    static constexpr int64_t kVolumeSelectTypeVolume = 2;
    static constexpr int64_t kVolumeSelectTypeDirectMonitor = 3;

    virtual ~ZRMXMicrophoneInterface() = default;

    virtual ZRAVResult Init() = 0;
    virtual void Deinit() = 0;
    // The model, a ZRMXMicrophoneType value (0 unknown, 1 to 6).
    virtual int32_t GetMicrophoneType() = 0;
    virtual void SetMicrophoneType(int32_t type) = 0;
    virtual bool IsMicrophoneConnected() = 0;
    virtual ZRAVResult ReadMicrophoneConfiguration() = 0;
    virtual ZRAVResult WriteMicrophoneConfiguration() = 0;
    virtual double GetMicrophoneGain() = 0;
    virtual void SetMicrophoneGain(double ratio) = 0;
    virtual bool GetMicrophoneMute() = 0;
    virtual void SetMicrophoneMute(bool on) = 0;
    virtual double GetMicrophoneOutputVolume() = 0;
    virtual void SetMicrophoneOutputVolume(double ratio) = 0;
    virtual bool GetMicrophoneOutputMute() = 0;
    virtual void SetMicrophoneOutputMute(bool on) = 0;
    virtual double GetMicrophoneDirectMonitorVolume() = 0;
    virtual void SetMicrophoneDirectMonitorVolume(double ratio) = 0;
    virtual bool GetMicrophoneClipGuard() = 0;
    virtual void SetMicrophoneClipGuard(bool on) = 0;
    virtual bool GetMicrophoneLowCut() = 0;
    virtual void SetMicrophoneLowCut(bool on) = 0;
    virtual double GetMicrophonePolarization() = 0;
    virtual void SetMicrophonePolarization(double ratio) = 0;
    virtual bool GetMicrophoneAllLEDOff() = 0;
    virtual void SetMicrophoneAllLEDOff(bool on) = 0;
    virtual std::string GetHardwareId() = 0;
    virtual void SetHardwareId(const std::string& id) = 0;
    virtual std::string GetSerialNumber() = 0;
    virtual ZRMXFirmwareVersion GetFirmwareVersion() = 0;
    virtual int64_t GetMicrophoneVolumeSelect() = 0;
    virtual void SetMicrophoneVolumeSelect(int64_t value) = 0;
};
