#pragma once

// One product mix: the monitor mix ("Local Mixer", type 1) or the stream mix
// ("Remote Mixer", type 2). A mixer keeps its inputs in the order they were
// added, its output and, for the stream mix, the stream-monitor output. The
// summing itself happens in the microphone driver's DSP mixer.
//
// This is the mixer's first form: the input list and the outputs with their
// start and stop. Mixer nodes and the property observer come with the
// driver-backed mixer.
//
// The input list and the outputs each have their own (recursive) lock; any
// thread may call.

#include <memory>
#include <string>
#include <vector>

#include "MixoraExport.h"
#include "ZRAVObject.h"
#include "ZRAVResult.h"
#include "ZRMXAudioUnitInterface.h"
#include "ZRMXInputInterface.h"
#include "ZRMXOutputInterface.h"
#include "ZRMXSettingsTypes.h"
#include "ZonThreadMutex.h"

class KVCMap;

class MIXORA_API ZRMXMixerBase : public ZRAVObject, public ZRMXAudioUnitInterface
{
public:
    // No table: the object table.
    ZRMXMixerBase(const std::string& name, KVCMap* properties, ZRMXMixerType type);
    ~ZRMXMixerBase() override;

    ZRMXMixerType GetMixerType() const { return m_type; }

    // The base does nothing; the driver-backed mixer adds the input with the
    // node's starting gain and mute.
    virtual void AddInputWithNodeSettings(const std::shared_ptr<ZRMXInputInterface>& input, double gain, bool mute);
    // Marks the input available and appends it; no duplicate check.
    virtual void AddInput(const std::shared_ptr<ZRMXInputInterface>& input);
    // A copy of the input list.
    virtual std::vector<std::shared_ptr<ZRMXInputInterface>> GetInputs();
    // The first input whose selector equals the given one; -2 without out,
    // -13 when none matches.
    virtual ZRAVResult GetInput(const ZRMX_Settings::ZRMXInputSelector& selector,
                                std::shared_ptr<ZRMXInputInterface>* out, bool markAvailable);
    // The stream-monitor output.
    virtual std::shared_ptr<ZRMXOutputInterface> GetLevelOutput();
    // Type 1: the output's stream monitor; type 2: the stream-monitor
    // output's, inverted. -2 without the output needed.
    virtual ZRAVResult EnableStreamMonitor(bool enable);
    // Reads the input's selector, sets its availability and writes it back.
    virtual void SetInputAvailable(const std::shared_ptr<ZRMXInputInterface>& input, bool available);

    std::shared_ptr<ZRMXOutputInterface> GetOutput();
    // Stops the previous output and stores the new one.
    void SetOutput(const std::shared_ptr<ZRMXOutputInterface>& output);
    // Stops the previous stream-monitor output and stores the new one.
    void SetStreamMonitorOutput(const std::shared_ptr<ZRMXOutputInterface>& output);

private:
    const ZRMXMixerType m_type;
    CZonThreadMutex m_inputLock;
    std::vector<std::shared_ptr<ZRMXInputInterface>> m_inputs;
    CZonThreadMutex m_outputLock;
    std::shared_ptr<ZRMXOutputInterface> m_output;
    std::shared_ptr<ZRMXOutputInterface> m_streamMonitorOutput;
};
