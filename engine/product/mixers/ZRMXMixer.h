#pragma once

// The mixer that the engine creates: a mix summed by the microphone driver's
// DSP mixer. It starts only while a microphone in normal mode is present.
//
// This is the mixer's first form: it keeps its inputs and outputs and runs
// with the microphone; the DSP client that sends node gains and output
// levels to the driver comes with the mixer nodes.

#include <string>

#include "ZRMXMixerBase.h"

class MIXORA_API ZRMXMixer : public ZRMXMixerBase
{
public:
    // No table: the mixer's own copy of the object table.
    ZRMXMixer(const std::string& name, KVCMap* properties, ZRMXMixerType type);
    ~ZRMXMixer() override;

    static KVCMap* GetMyObjectProperties();

    // Adds the input; the node settings are kept for its node.
    void AddInputWithNodeSettings(const std::shared_ptr<ZRMXInputInterface>& input, double gain, bool mute) override;

    // -5 (and not running) without a microphone in normal mode; else Ok.
    ZRAVResult AudioUnitStart(ZRAVTimestamp startTime) override;
    bool AudioUnitStop() override;
};
