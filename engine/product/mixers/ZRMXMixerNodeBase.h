#pragma once

// One input of one mix: the gain and mute that the user sets for that input
// in that mix (the properties "Mixer Node Gain" and "Mixer Node Mute"), the
// node id that names the driver channel carrying the input, the input and
// output selectors the node was made from, and the input's two VU levels
// (read-only properties, polled, never notified). The engine hands nodes to
// the program as shared pointers; the mixer that owns a node observes its
// gain and mute. A free slot of a mixer holds a plain node named "Empty
// node" with node id -1.
//
// Any thread may call: the selectors are guarded by a lock of the node's own
// (taken innermost, only while a value is copied), the VU levels and the
// initialised mark are atomic.

#include <atomic>
#include <mutex>
#include <string>

#include "MixoraExport.h"
#include "ZRAVResult.h"
#include "ZRAVUnit.h"
#include "ZRMXInputSelector.h"
#include "ZRMXMixerNodeSelector.h"
#include "ZRMXOutputSelector.h"

class KVCMap;

class MIXORA_API ZRMXMixerNodeBase : public ZRAVUnit
{
public:
    // No table: the node table. The node selector starts with the input
    // selector's type, mixer node gain and mute, and node id 0.
    ZRMXMixerNodeBase(const std::string& name, KVCMap* properties, ZRMX_Settings::ZRMXInputSelector inputSelector,
                      ZRMX_Settings::ZRMXOutputSelector outputSelector);
    ~ZRMXMixerNodeBase() override;

    // The object table plus "Mixer Node Gain", "Mixer Node Mute" and the two
    // read-only VU levels.
    static KVCMap* GetMyObjectProperties();

    // Plain accessors of the node selector's gain and mute: no notification
    // (setting the property notifies).
    double GetGain() const;
    void SetGain(double gain);
    bool GetMute() const;
    void SetMute(bool mute);

    ZRMX_Settings::ZRMXInputSelector GetInputSelector() const;
    void SetInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector);
    // Whether the node's input selector has the selector's input id (what
    // GetInputSelector() == selector tells, without copying the selector).
    bool HasInput(const ZRMX_Settings::ZRMXInputSelector& selector) const;
    ZRMX_Settings::ZRMXOutputSelector GetOutputSelector() const;
    void SetOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& selector);

    // A copy of the node selector.
    virtual ZRMX_Settings::ZRMXMixerNodeSelector GetSelector() const;
    // Input type, gain, mute and node id at once, without notification.
    virtual void SetSelector(const ZRMX_Settings::ZRMXMixerNodeSelector& selector);
    // The node id of the node selector and the input selector's mixer node id.
    virtual void UpdateNodeId(int32_t nodeId);
    virtual double GetVULevelChannel1() const;
    virtual double GetVULevelChannel2() const;
    // A level in dB becomes (dB + 60) / 60 limited to 0..1; channel 0 or 1,
    // others are ignored.
    virtual void SetVULevel(double value, int channel);

    // The node id becomes the input selector's mixer node id; Ok.
    ZRAVResult Init() override;
    // Does nothing.
    void Deinit() override;

protected:
    // Stores a ratio as the level of channel 0 or 1; others are ignored.
    void StoreVULevel(double ratio, int channel);
    bool IsNodeInitialized() const { return m_nodeInitialized.load(); }
    void SetNodeInitialized(bool initialized) { m_nodeInitialized.store(initialized); }

private:
    std::atomic<bool> m_nodeInitialized{false};
    mutable std::mutex m_selectorLock;
    ZRMX_Settings::ZRMXInputSelector m_inputSelector;
    ZRMX_Settings::ZRMXOutputSelector m_outputSelector;
    std::atomic<double> m_vuLevel1{0.0};
    std::atomic<double> m_vuLevel2{0.0};
    ZRMX_Settings::ZRMXMixerNodeSelector m_nodeSelector;
};
