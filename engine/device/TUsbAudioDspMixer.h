#pragma once

// The engine's client of the driver's DSP mixer (property 77 messages
// through TUSBAUDIO_GetDspProperty / TUSBAUDIO_SetDspProperty on the open
// microphone's handle): channel counts, crosspoint gains and output levels
// in Q8.24 (16777216 is unity), and the levels of all channels in one
// request, in 1/100 dB. Values pass unconverted; callers scale them.
//
// Channel types: inputs 0, 1, 2 and outputs 5, 4, 6 (in the order of the
// meter request); on the wire a type travels as its low two bits.
//
// No lock: each owner serialises the calls on its own client (the meter
// request buffer is shared by StartLevelMetering, UpdateLevelMeterData and
// GetMeterLevel).

#include "TUsbAudioApiDll.h"

#include <array>
#include <cstdint>
#include <vector>

// One channel of the mixer: type (inputs 0-2, outputs 4-6) and index.
struct TUsbAudioDspChannel
{
    int type = 0;
    int index = 0;
};

// One crosspoint: an input channel and an output channel.
struct TUsbAudioDspMixerSelector
{
    TUsbAudioDspChannel input;
    TUsbAudioDspChannel output;
};

// The entries of one channel type in the meter request.
struct TUsbAudioDspMeterEntries
{
    const uint8_t* first = nullptr; // 8 bytes per entry
    uint32_t count = 0;
};

class TUsbAudioDspMixer
{
public:
    // Channel-count commands, in the order of the counts and capacities.
    static constexpr uint32_t kCountCommands[6] = {100, 101, 102, 103, 104, 105};
    static constexpr int16_t kNoMeterLevel = -12000;

    explicit TUsbAudioDspMixer(const TUsbAudioApiDll& binding);
    ~TUsbAudioDspMixer();
    TUsbAudioDspMixer(const TUsbAudioDspMixer&) = delete;
    TUsbAudioDspMixer& operator=(const TUsbAudioDspMixer&) = delete;

    TSTATUS Open(TUsbAudioHandle handle);
    void Close();
    TSTATUS QueryMixerInfo();
    TSTATUS GetChannelCount(uint32_t command, uint32_t& count);

    TSTATUS GetCrosspointGain(const TUsbAudioDspMixerSelector& selector, int32_t& gain);
    TSTATUS SetCrosspointGain(const TUsbAudioDspMixerSelector& selector, int32_t gain);
    TSTATUS GetOutputLevel(const TUsbAudioDspChannel& output, int32_t& level);
    TSTATUS SetOutputLevel(const TUsbAudioDspChannel& output, int32_t level);

    TSTATUS EnableLevelMetering(bool enable);
    TSTATUS StartLevelMetering();
    TSTATUS StopLevelMetering();
    TSTATUS UpdateLevelMeterData();
    TUsbAudioDspMeterEntries GetMeterEntries(int type) const;
    int16_t GetMeterLevel(int type, int index) const;

    TUsbAudioHandle GetHandle() const { return mHandle; }
    uint32_t GetProtocolVersion() const { return mProtocol; }
    // The count answered to kCountCommands[i], limited by capacities[i].
    uint32_t GetCount(int i) const { return i >= 0 && i < 6 ? mCounts[i] : 0; }
    bool IsMeteringActive() const { return mMeteringActive; }

    // Limits of the channel counts, in the order of kCountCommands; taken
    // into account by the next Open. 0xFFFFFFFF: no limit.
    std::array<uint32_t, 6> capacities{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                        0xFFFFFFFFu}};

private:
    TSTATUS Get(uint8_t* buffer, uint32_t length);
    TSTATUS Set(const uint8_t* buffer, uint32_t length);
    TSTATUS SendMetering(uint32_t enable);
    void Clear();

    const TUsbAudioApiDll& mBinding;
    TUsbAudioHandle mHandle = 0;
    uint32_t mProtocol = 0;
    uint32_t mSecondWord = 0;
    std::array<uint32_t, 6> mCounts{};
    bool mMeteringActive = false;
    std::vector<uint8_t> mMeterBuffer;
};
