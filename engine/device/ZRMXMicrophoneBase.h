#pragma once

// The microphone's input unit and exported control object. Every hardware
// operation goes to the current microphone helper: a getter reads the
// device's whole settings block first (GetMicrophoneHardwareValues reads it
// once for all its values), a setter writes the whole block afterwards, so
// the object caches no hardware value. The settings are also
// published as observable properties ("Microphone Gain" and the rest).
//
// Threads: the program's GUI thread (properties), the manager's set-up (may
// run on a device-notification thread) and the level polling. Each
// read-and-get and set-and-write holds the helper's own lock, so uses of the
// block do not interleave.

#include <memory>
#include <string>

#include "MixoraExport.h"
#include "ZRMXInputBase.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXMicrophoneSettings.h"

class KVCMap;

class MIXORA_API ZRMXMicrophoneBase : public ZRMXInputBase, public ZRMXMicrophoneInterface
{
public:
    ZRMXMicrophoneBase(const std::string& name, ZRMXMicrophoneType type);
    ~ZRMXMicrophoneBase() override;

    // The input table plus the microphone's keys.
    static KVCMap* GetMyObjectProperties();

    // Writes the saved settings to the device: gain and output volume (only
    // with applyGainAndVolume and a settings type other than 0), then direct
    // monitor, clip guard, low cut, polarization, and the lights on. -5
    // without a microphone; else the result of the block write.
    virtual ZRAVResult UpdateConfigurationBySettings(const ZRMX_Settings::ZRMXMicrophoneSettings& settings,
                                                     bool applyGainAndVolume);
    // 0 to 1; this class reports 0.5.
    virtual double GetMicrophoneVULevelChannel1();
    virtual double GetMicrophoneVULevelChannel2();
    // The input selector's name.
    virtual std::string GetMicrophoneDefaultName();
    // The input selector's custom name, or its short name without one.
    virtual std::string GetMicrophoneCustomName();
    // Changes the input selector only; nothing reaches the device.
    void SetMicrophoneCustomName(const std::string& name);

    // ZRMXMicrophoneInterface; Init and Deinit also serve as the unit's.
    ZRAVResult Init() override;
    void Deinit() override;
    ZRMXMicrophoneType GetMicrophoneType() override;
    void SetMicrophoneType(ZRMXMicrophoneType type) override;
    bool IsMicrophoneConnected() override;
    ZRAVResult ReadMicrophoneConfiguration() override;
    ZRAVResult WriteMicrophoneConfiguration() override;
    double GetMicrophoneGain() override;
    void SetMicrophoneGain(double ratio) override;
    bool GetMicrophoneMute() override;
    void SetMicrophoneMute(bool on) override;
    double GetMicrophoneOutputVolume() override;
    void SetMicrophoneOutputVolume(double ratio) override;
    bool GetMicrophoneOutputMute() override;
    void SetMicrophoneOutputMute(bool on) override;
    double GetMicrophoneDirectMonitorVolume() override;
    void SetMicrophoneDirectMonitorVolume(double ratio) override;
    bool GetMicrophoneClipGuard() override;
    void SetMicrophoneClipGuard(bool on) override;
    bool GetMicrophoneLowCut() override;
    void SetMicrophoneLowCut(bool on) override;
    double GetMicrophonePolarization() override;
    void SetMicrophonePolarization(double ratio) override;
    bool GetMicrophoneAllLEDOff() override;
    void SetMicrophoneAllLEDOff(bool on) override;
    std::string GetHardwareId() const override;
    void SetHardwareId(const std::string& id) override;
    ZRMXMicrophoneHardwareValues GetMicrophoneHardwareValues() override;
    void CopyHardwareId(std::string& id) const override;
    // Empty.
    std::string GetSerialNumber() const override;
    // The firmware version of the input selector.
    ZRMXFirmwareVersion GetFirmwareVersion() const override;
    int64_t GetMicrophoneVolumeSelect() override;
    void SetMicrophoneVolumeSelect(int64_t value) override;

protected:
    bool IsMicrophoneInitialized() const { return m_initialized.load(); }

private:
    // The current helper through the engine factory; the hardware id goes
    // along and is not used.
    std::weak_ptr<ZRMXMicrophoneInterface> GetMicrophoneHelper();

    // Reads the block, then the field; the value without a helper.
    template <class V, class Get>
    V ReadField(V none, Get get);
    // Changes the field, then writes the block; nothing without a helper.
    template <class Set>
    void WriteField(Set set);

    std::atomic<bool> m_initialized{false};
    std::atomic<ZRMXMicrophoneType> m_type;
    mutable CZonThreadMutex m_hardwareIdLock;
    std::string m_hardwareId;
};
