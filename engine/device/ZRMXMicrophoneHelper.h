#pragma once

// The microphone helper: the cached settings block of the connected
// microphone over one of the two codecs, read and written whole through the
// driver's audio-control requests on the device that the USB audio helper
// has open. One helper exists at a time; GetMicrophoneHelperForDevice hands
// out weak pointers to it.
//
// Each helper's mutex guards its block: every getter, setter and transfer
// takes it, and callers that need read, change and write as one step hold
// Lock() across them (it is recursive).

#include "ZRMXInputSelector.h"
#include "ZRMXMicrophoneInterface.h"
#include "ZRMXMicrophoneSettingsBlock.h"

#include <memory>
#include <mutex>
#include <vector>

class ZRMXMicrophoneHelperLock
{
public:
    virtual ~ZRMXMicrophoneHelperLock() = default;
    std::recursive_mutex& Lock() { return mMutex; }

protected:
    mutable std::recursive_mutex mMutex;
};

template <typename T>
class ZRMXMicrophoneHelper : public ZRMXMicrophoneHelperBase<T>,
                             public virtual ZRMXMicrophoneInterface,
                             public ZRMXMicrophoneHelperLock
{
    using Base = ZRMXMicrophoneHelperBase<T>;
    using Guard = std::lock_guard<std::recursive_mutex>;

public:
    ZRMXMicrophoneHelper(bool isAudioClass2, int32_t type) : Base(isAudioClass2), mType(type) {}
    // Releasing the helper closes the USB device.
    ~ZRMXMicrophoneHelper() override;

    int ReadDeviceMemory(void* buffer, uint32_t length, uint8_t channel, bool isAudioClass2) override;
    int WriteDeviceMemory(const void* buffer, uint32_t length, uint8_t channel, bool isAudioClass2) override;

    ZRAVResult Init() override { return ZRAVResult(ZRAVResult::ErrNotImplemented); }
    void Deinit() override {}
    // The type computed from the product id when the helper was made.
    ZRMXMicrophoneType GetMicrophoneType() override { return static_cast<ZRMXMicrophoneType>(mType); }
    void SetMicrophoneType(ZRMXMicrophoneType) override {}
    bool IsMicrophoneConnected() override;
    ZRAVResult ReadMicrophoneConfiguration() override;
    ZRAVResult WriteMicrophoneConfiguration() override;

    double GetMicrophoneGain() override { Guard g(mMutex); return Base::GetMicrophoneGain(); }
    void SetMicrophoneGain(double v) override { Guard g(mMutex); Base::SetMicrophoneGain(v); }
    bool GetMicrophoneMute() override { Guard g(mMutex); return Base::GetMicrophoneMute(); }
    void SetMicrophoneMute(bool v) override { Guard g(mMutex); Base::SetMicrophoneMute(v); }
    double GetMicrophoneOutputVolume() override { Guard g(mMutex); return Base::GetMicrophoneOutputVolume(); }
    void SetMicrophoneOutputVolume(double v) override { Guard g(mMutex); Base::SetMicrophoneOutputVolume(v); }
    bool GetMicrophoneOutputMute() override { Guard g(mMutex); return Base::GetMicrophoneOutputMute(); }
    void SetMicrophoneOutputMute(bool v) override { Guard g(mMutex); Base::SetMicrophoneOutputMute(v); }
    double GetMicrophoneDirectMonitorVolume() override { Guard g(mMutex); return Base::GetMicrophoneDirectMonitorVolume(); }
    void SetMicrophoneDirectMonitorVolume(double v) override { Guard g(mMutex); Base::SetMicrophoneDirectMonitorVolume(v); }
    bool GetMicrophoneClipGuard() override { Guard g(mMutex); return Base::GetMicrophoneClipGuard(); }
    void SetMicrophoneClipGuard(bool v) override { Guard g(mMutex); Base::SetMicrophoneClipGuard(v); }
    bool GetMicrophoneLowCut() override { Guard g(mMutex); return Base::GetMicrophoneLowCut(); }
    void SetMicrophoneLowCut(bool v) override { Guard g(mMutex); Base::SetMicrophoneLowCut(v); }
    double GetMicrophonePolarization() override { Guard g(mMutex); return Base::GetMicrophonePolarization(); }
    void SetMicrophonePolarization(double v) override { Guard g(mMutex); Base::SetMicrophonePolarization(v); }
    bool GetMicrophoneAllLEDOff() override { Guard g(mMutex); return Base::GetMicrophoneAllLEDOff(); }
    void SetMicrophoneAllLEDOff(bool v) override { Guard g(mMutex); Base::SetMicrophoneAllLEDOff(v); }
    int64_t GetMicrophoneVolumeSelect() override { Guard g(mMutex); return Base::GetMicrophoneVolumeSelect(); }
    void SetMicrophoneVolumeSelect(int64_t v) override { Guard g(mMutex); Base::SetMicrophoneVolumeSelect(v); }

    std::string GetHardwareId() const override { return std::string(); }
    void SetHardwareId(const std::string&) override {}
    std::string GetSerialNumber() const override { return std::string(); }
    ZRMXFirmwareVersion GetFirmwareVersion() const override { return ZRMXFirmwareVersion(0); }

    // The input selector of the connected microphone in normal mode (none
    // otherwise), for the engine's input enumeration.
    static std::vector<ZRMX_Settings::ZRMXInputSelector> EnumerateMicrophones();

    // A copy of the cached block.
    ZRMXMicrophoneSettingsBlock CachedBlock() const { Guard g(mMutex); return this->mBlock; }

private:
    int32_t mType;
};

extern template class ZRMXMicrophoneHelper<ZRMXMicrophoneTessel>;
extern template class ZRMXMicrophoneHelper<ZRMXMicrophoneTesselPro>;

// The type of a USB product id: 110 -> 1, 111 -> 4, 112 -> 2, 113 -> 5,
// 114 -> 3, 115 -> 6, any other -> 0.
int32_t ZRMXMicrophoneTypeForProductId(uint16_t productId);

// The current helper, created for the connected microphone or released when
// none is present in either mode; empty when there is none. While a firmware
// upgrade runs the current helper is kept and returned as it is: releasing
// it would close the device mid-download. Thread-safe.
std::weak_ptr<ZRMXMicrophoneInterface> GetMicrophoneHelperForDevice();
