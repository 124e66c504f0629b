#pragma once

// The node of the driver-backed mixer: a mixer node with the two crosspoints
// of the driver's DSP mixer through which its input reaches the mix's
// output (channel 1 and channel 2 of the input). The input side follows the
// node selector (input type and node id), the output side the output
// selector's type, set once by Init. The first reading of exactly 1.0 on
// each channel is dropped (the meter's value before the first real data).
//
// Any thread may call; the crosspoints have a lock of their own, taken
// innermost.

#include <atomic>
#include <mutex>
#include <string>

#include "TUsbAudioDspMixer.h"
#include "ZRMXMixerNodeBase.h"

class MIXORA_API ZRMXMixerNode : public ZRMXMixerNodeBase
{
public:
    // No table: the driver node table (the node table, nothing added).
    ZRMXMixerNode(const std::string& name, KVCMap* properties, ZRMX_Settings::ZRMXInputSelector inputSelector,
                  ZRMX_Settings::ZRMXOutputSelector outputSelector);
    ~ZRMXMixerNode() override;

    static KVCMap* GetMyObjectProperties();

    // Stores the values, then the input side of both crosspoints: type 1
    // {1, n} on both; types 3 and 4 {2, 2n} and {2, 2n + 1}; others unchanged.
    void SetSelector(const ZRMX_Settings::ZRMXMixerNodeSelector& selector) override;
    double GetVULevelChannel1() const override;
    double GetVULevelChannel2() const override;
    // The value is a ratio already; see the class comment for the first 1.0.
    void SetVULevel(double value, int channel) override;

    // Once until Deinit: the node id from the input selector, the output side
    // (stream {6, c}, render device {6, c + 2}, headphones {5, c}) and the
    // input side. Ok.
    ZRAVResult Init() override;
    // The next Init computes the crosspoints again.
    void Deinit() override;

    // The crosspoint of channel 0 (the input's first) or 1.
    TUsbAudioDspMixerSelector GetCrosspoint(int channel) const;
    // Both crosspoints, channel 0 first, under one hold of their lock.
    void GetCrosspoints(TUsbAudioDspMixerSelector (&crosspoints)[2]) const;

private:
    void UpdateInputSide(const ZRMX_Settings::ZRMXMixerNodeSelector& selector);

    mutable std::mutex m_crosspointLock;
    TUsbAudioDspMixerSelector m_crosspoints[2];
    std::atomic<bool> m_skipFirstFullLevel[2] = {true, true};
};
