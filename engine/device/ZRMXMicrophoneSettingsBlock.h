#pragma once

// The microphone's settings block: 14 bytes of device memory in the first
// two models, 13 in the third. Multi-byte fields are little-endian and
// unaligned. The engine reads the whole block, changes fields in a cached
// copy and writes the whole copy back.
//
//   0  i16 gain (ratio x 10240)        7  i16 output volume (1/256 dB)
//   2  2 bytes not used                9  u8  output mute
//   4  u8  mute                       10  i16 direct monitor (25600 - ratio x 25600)
//   5  u8  clip guard                 12  u8  volume select (models 1, 2) / polarization (model 3)
//   6  u8  low cut                    13  u8  all LEDs off (models 1, 2)

#include <cstddef>
#include <cstdint>

struct ZRMXMicrophoneSettingsBlock
{
    static constexpr size_t kMaxSize = 14;
    uint8_t bytes[kMaxSize] = {};

    int16_t GetWord(size_t offset) const
    {
        return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
    }
    void SetWord(size_t offset, int16_t value)
    {
        const uint16_t raw = static_cast<uint16_t>(value);
        bytes[offset] = static_cast<uint8_t>(raw & 0xFF);
        bytes[offset + 1] = static_cast<uint8_t>(raw >> 8);
    }
};

// The first and second models' codec (14-byte block). Flag getters return
// the stored byte; polarization reads 0 and ignores writes.
class ZRMXMicrophoneTessel
{
public:
    static constexpr uint32_t kBlockSize = 14;

    ZRMXMicrophoneTessel() = default;
    virtual ~ZRMXMicrophoneTessel() = default;

    virtual uint8_t GetRawMute() const { return mBlock.bytes[4]; }
    virtual void SetRawMute(uint8_t value) { mBlock.bytes[4] = value; }
    virtual int16_t GetRawOutputVolume() const { return mBlock.GetWord(7); }
    virtual void SetRawOutputVolume(int16_t value) { mBlock.SetWord(7, value); }
    virtual uint8_t GetRawOutputMute() const { return mBlock.bytes[9]; }
    virtual void SetRawOutputMute(uint8_t value) { mBlock.bytes[9] = value; }
    virtual int16_t GetRawDirectMonitor() const { return mBlock.GetWord(10); }
    virtual void SetRawDirectMonitor(int16_t value) { mBlock.SetWord(10, value); }
    virtual uint8_t GetRawClipGuard() const { return mBlock.bytes[5]; }
    virtual void SetRawClipGuard(uint8_t value) { mBlock.bytes[5] = value; }
    virtual uint8_t GetRawLowCut() const { return mBlock.bytes[6]; }
    virtual void SetRawLowCut(uint8_t value) { mBlock.bytes[6] = value; }
    virtual uint8_t GetRawPolarization() const { return 0; }
    virtual void SetRawPolarization(uint8_t) {}
    virtual uint8_t GetRawVolumeSelect() const { return mBlock.bytes[12]; }
    virtual void SetRawVolumeSelect(uint8_t value) { mBlock.bytes[12] = value; }
    virtual bool GetRawAllLEDOff() const { return mBlock.bytes[13] != 0; }
    virtual void SetRawAllLEDOff(uint8_t value) { mBlock.bytes[13] = value; }

    uint32_t BlockSize() const { return kBlockSize; }
    ZRMXMicrophoneSettingsBlock& Block() { return mBlock; }
    const ZRMXMicrophoneSettingsBlock& Block() const { return mBlock; }

    // Output volume <-> ratio: through the first codec's level curve both ways.
    static double OutputVolumeToRatio(int16_t raw);
    static int16_t OutputVolumeFromRatio(double ratio);

protected:
    ZRMXMicrophoneSettingsBlock mBlock;
};

// The third model's codec (13-byte block). Flag getters return byte != 0;
// polarization uses byte 12; volume select reads 0, all-LEDs-off reads
// false, and both ignore writes.
class ZRMXMicrophoneTesselPro
{
public:
    static constexpr uint32_t kBlockSize = 13;

    ZRMXMicrophoneTesselPro() = default;
    virtual ~ZRMXMicrophoneTesselPro() = default;

    virtual uint8_t GetRawMute() const { return mBlock.bytes[4] != 0; }
    virtual void SetRawMute(uint8_t value) { mBlock.bytes[4] = value; }
    virtual int16_t GetRawOutputVolume() const { return mBlock.GetWord(7); }
    virtual void SetRawOutputVolume(int16_t value) { mBlock.SetWord(7, value); }
    virtual uint8_t GetRawOutputMute() const { return mBlock.bytes[9] != 0; }
    virtual void SetRawOutputMute(uint8_t value) { mBlock.bytes[9] = value; }
    virtual int16_t GetRawDirectMonitor() const { return mBlock.GetWord(10); }
    virtual void SetRawDirectMonitor(int16_t value) { mBlock.SetWord(10, value); }
    virtual uint8_t GetRawClipGuard() const { return mBlock.bytes[5] != 0; }
    virtual void SetRawClipGuard(uint8_t value) { mBlock.bytes[5] = value; }
    virtual uint8_t GetRawLowCut() const { return mBlock.bytes[6] != 0; }
    virtual void SetRawLowCut(uint8_t value) { mBlock.bytes[6] = value; }
    virtual uint8_t GetRawPolarization() const { return mBlock.bytes[12]; }
    virtual void SetRawPolarization(uint8_t value) { mBlock.bytes[12] = value; }
    virtual uint8_t GetRawVolumeSelect() const { return 0; }
    virtual void SetRawVolumeSelect(uint8_t) {}
    virtual bool GetRawAllLEDOff() const { return false; }
    virtual void SetRawAllLEDOff(uint8_t) {}

    uint32_t BlockSize() const { return kBlockSize; }
    ZRMXMicrophoneSettingsBlock& Block() { return mBlock; }
    const ZRMXMicrophoneSettingsBlock& Block() const { return mBlock; }

    // Written through the third codec's curve; read back on a straight line
    // over -60 dB to 0 dB: (raw + 15360) / 15360, not the curve's inverse.
    static double OutputVolumeToRatio(int16_t raw);
    static int16_t OutputVolumeFromRatio(double ratio);

protected:
    ZRMXMicrophoneSettingsBlock mBlock;
};

// Field conversions between the cached block and the engine's values
// (ratios 0 to 1, flags). They work on the cached block only. Ratio setters
// clamp to [0, 1] (a NaN counts as 0), since the values come from outside.
template <typename T>
class ZRMXMicrophoneHelperBase : public T
{
public:
    explicit ZRMXMicrophoneHelperBase(bool isAudioClass2) : isAudioClass2(isAudioClass2) {}
    ~ZRMXMicrophoneHelperBase() override = default;

    // Transfers; this base moves nothing and answers -1.
    virtual int ReadDeviceMemory(void*, uint32_t, uint8_t, bool) { return -1; }
    virtual int WriteDeviceMemory(const void*, uint32_t, uint8_t, bool) { return -1; }

    double GetMicrophoneGain() const { return static_cast<float>(this->mBlock.GetWord(0)) / 10240.0f; }
    void SetMicrophoneGain(double ratio)
    {
        this->mBlock.SetWord(0, static_cast<int16_t>(static_cast<int32_t>(static_cast<float>(ClampRatio(ratio)) * 10240.0f)));
    }
    bool GetMicrophoneMute() const { return this->GetRawMute() != 0; }
    void SetMicrophoneMute(bool on) { this->SetRawMute(on ? 1 : 0); }
    double GetMicrophoneOutputVolume() const { return T::OutputVolumeToRatio(this->GetRawOutputVolume()); }
    void SetMicrophoneOutputVolume(double ratio) { this->SetRawOutputVolume(T::OutputVolumeFromRatio(ClampRatio(ratio))); }
    bool GetMicrophoneOutputMute() const { return this->GetRawOutputMute() != 0; }
    void SetMicrophoneOutputMute(bool on) { this->SetRawOutputMute(on ? 1 : 0); }
    double GetMicrophoneDirectMonitorVolume() const
    {
        return (static_cast<float>(this->GetRawDirectMonitor()) - 25600.0f) / -25600.0f;
    }
    void SetMicrophoneDirectMonitorVolume(double ratio)
    {
        const int32_t scaled = static_cast<int32_t>(static_cast<float>(ClampRatio(ratio)) * 25600.0f);
        this->SetRawDirectMonitor(static_cast<int16_t>(25600 - scaled));
    }
    bool GetMicrophoneClipGuard() const { return this->GetRawClipGuard() != 0; }
    void SetMicrophoneClipGuard(bool on) { this->SetRawClipGuard(on ? 1 : 0); }
    bool GetMicrophoneLowCut() const { return this->GetRawLowCut() != 0; }
    void SetMicrophoneLowCut(bool on) { this->SetRawLowCut(on ? 1 : 0); }
    double GetMicrophonePolarization() const { return static_cast<float>(this->GetRawPolarization()) / 100.0f; }
    void SetMicrophonePolarization(double ratio)
    {
        const int32_t scaled = static_cast<int32_t>(static_cast<float>(ClampRatio(ratio)) * 100.0f);
        this->SetRawPolarization(static_cast<uint8_t>(scaled & 0xFF));
    }
    bool GetMicrophoneAllLEDOff() const { return this->GetRawAllLEDOff(); }
    void SetMicrophoneAllLEDOff(bool on) { this->SetRawAllLEDOff(on ? 1 : 0); }
    int64_t GetMicrophoneVolumeSelect() const { return static_cast<int64_t>(this->GetRawVolumeSelect()); }
    void SetMicrophoneVolumeSelect(int64_t value) { this->SetRawVolumeSelect(static_cast<uint8_t>(value & 0xFF)); }

protected:
    static double ClampRatio(double ratio)
    {
        if (!(ratio >= 0.0))
            return 0.0;
        return ratio > 1.0 ? 1.0 : ratio;
    }

    bool isAudioClass2;
};
