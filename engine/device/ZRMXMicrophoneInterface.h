#pragma once

// The exported microphone object: hardware settings, names, firmware
// version and connection of the maker's microphone. The microphone unit
// (ZRMXMicrophoneBase) and the microphone helper implement it. Ratios are 0
// to 1; the type is 0 unknown, 1 to 3 the three models, 4 to 6 the same
// models in firmware-update mode.

#include <cstdint>
#include <string>

#include "MixoraExport.h"
#include "ZRAVResult.h"
#include "ZRMXFirmwareVersion.h"
#include "ZRMXSettingsTypes.h"

// The settings that can change on the microphone itself, as the getters of
// the same names answer them (the property of each in quotes).
struct ZRMXMicrophoneHardwareValues
{
    double gain = 0.0;                // "Microphone Gain"
    double outputVolume = 0.0;        // "Microphone Output Volume"
    double directMonitorVolume = 0.0; // "Microphone DirectMonitor Volume"
    double polarization = 0.0;        // "Microphone Polarization"
    bool lowCut = false;              // "Microphone LowCut"
    bool clipGuard = false;           // "Microphone ClipGuard"
    bool mute = false;                // "Microphone Mute"
};

class MIXORA_API ZRMXMicrophoneInterface
{
public:
    static constexpr int64_t kVolumeSelectTypeGain = 1;
    static constexpr int64_t kVolumeSelectTypeVolume = 2;
    static constexpr int64_t kVolumeSelectTypeDirectMonitor = 3;

    ZRMXMicrophoneInterface();
    ZRMXMicrophoneInterface(const ZRMXMicrophoneInterface& other);
    // Copies nothing: the interface has no data.
    ZRMXMicrophoneInterface& operator=(const ZRMXMicrophoneInterface& other);

    virtual ZRAVResult Init() = 0;
    virtual void Deinit() = 0;
    virtual ~ZRMXMicrophoneInterface();
    virtual ZRMXMicrophoneType GetMicrophoneType() = 0;
    virtual void SetMicrophoneType(ZRMXMicrophoneType type) = 0;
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
    virtual std::string GetHardwareId() const = 0;
    virtual void SetHardwareId(const std::string& id) = 0;
    virtual std::string GetSerialNumber() const = 0;
    virtual ZRMXFirmwareVersion GetFirmwareVersion() const = 0;
    virtual int64_t GetMicrophoneVolumeSelect() = 0;
    virtual void SetMicrophoneVolumeSelect(int64_t value) = 0;

    // The answers of GetMicrophoneGain, GetMicrophoneOutputVolume,
    // GetMicrophoneDirectMonitorVolume, GetMicrophonePolarization,
    // GetMicrophoneLowCut, GetMicrophoneClipGuard and GetMicrophoneMute in
    // one call; this one asks each getter in turn.
    virtual ZRMXMicrophoneHardwareValues GetMicrophoneHardwareValues();
    // The hardware id into `id`, whose storage it reuses: no heap
    // allocation once `id` has room for it. This one copies GetHardwareId.
    virtual void CopyHardwareId(std::string& id) const;
};
