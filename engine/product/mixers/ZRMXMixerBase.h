#pragma once

// One product mix: the monitor mix ("Local Mixer", type 1) or the stream mix
// ("Remote Mixer", type 2). A mixer keeps its inputs in the order they were
// added, nine node slots (one node per input that takes part in the mix; a
// free slot holds an "Empty node" with node id -1), its output and, for the
// stream mix, the stream-monitor output. It observes the nodes' gain and
// mute and the output's level and mute, and turns each change into a call of
// its mixing operations; the driver-backed mixer sends them to the
// microphone driver's DSP mixer, where the summing happens.
//
// Any thread may call. The input list, the node slots and the outputs each
// have a recursive lock, nested in that order. Notifications arrive on the
// thread that changed a property, while that property's lock is held, so the
// mixer never registers itself as an observer while it holds one of its own
// locks: registrations are class-wide and de-duplicated, and are made before
// the locks are taken.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MixoraExport.h"
#include "ZRAVObject.h"
#include "ZRAVResult.h"
#include "ZRMXAudioUnitInterface.h"
#include "ZRMXInputInterface.h"
#include "ZRMXMixerNodeBase.h"
#include "ZRMXOutputInterface.h"
#include "ZRMXSettingsTypes.h"
#include "ZonThreadMutex.h"

class KVCMap;

class MIXORA_API ZRMXMixerBase : public ZRAVObject, public ZRMXAudioUnitInterface
{
public:
    static constexpr unsigned kNodeSlots = 9;

    // No table: the object table. All nine slots hold an "Empty node".
    ZRMXMixerBase(const std::string& name, KVCMap* properties, ZRMXMixerType type);
    ~ZRMXMixerBase() override;

    ZRMXMixerType GetMixerType() const { return m_type; }

    // A number shared by all mixers of the process that changes whenever a
    // mixer's layout does: a node placed, freed or given another input, an
    // output set or released. Whoever keeps a node or an output it looked up
    // may go on using it while the number stays the same. Read without a
    // lock; it changes at the end of the change, under the lock that guards
    // it.
    static uint64_t LayoutRevision();

    using ZRAVObject::UpdateObserver;
    // The property observer: the output's level and mute go to the output
    // that GetLevelOutput answers, a node's gain and mute to that node (0.0
    // while it is muted). Takes no mixer lock.
    void UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair, KVCProperty* property) override;

    // The base does nothing; the driver-backed mixer adds the input and keeps
    // the node's gain and mute.
    virtual void AddInputWithNodeSettings(const std::shared_ptr<ZRMXInputInterface>& input, double gain, bool mute);
    // Marks the input available and appends it; no duplicate check.
    virtual void AddInput(const std::shared_ptr<ZRMXInputInterface>& input);
    // A copy of the input list.
    virtual std::vector<std::shared_ptr<ZRMXInputInterface>> GetInputs();
    // The first input whose selector equals the given one; -2 without out,
    // -13 when none matches.
    virtual ZRAVResult GetInput(const ZRMX_Settings::ZRMXInputSelector& selector,
                                std::shared_ptr<ZRMXInputInterface>* out, bool markAvailable);
    // Every input equal to the old one becomes the new one; Ok.
    virtual ZRAVResult ReplaceInput(const std::shared_ptr<ZRMXInputInterface>& oldInput,
                                    const std::shared_ptr<ZRMXInputInterface>& newInput);
    // Where the output's level and mute go: the base answers the
    // stream-monitor output.
    virtual std::shared_ptr<ZRMXOutputInterface> GetLevelOutput();
    // Stops the outputs, then the inputs, then the mixer itself.
    virtual void StopMixing();
    // Forgets the inputs (not stopped), de-initialises and frees every node,
    // releases both outputs (not stopped).
    virtual void EraseAllChannels();
    // Stops and erases every input whose availability mark is cleared.
    virtual void EraseInvalidatedChannels();
    // Clears the availability mark of every input.
    virtual void InvalidateChannels();
    // A fresh node for every input, observed and placed; the input learns its
    // node id. Ok.
    virtual ZRAVResult ConfigureMixerNodes();
    // A node for the input and the mixer's output, not initialised; -2
    // without output.
    virtual ZRAVResult CreateMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector,
                                       std::shared_ptr<ZRMXMixerNodeBase>* out);
    // The first node of the old input takes the new selector; Ok.
    virtual ZRAVResult UpdateMixerNodeInput(const ZRMX_Settings::ZRMXInputSelector& oldSelector,
                                            const ZRMX_Settings::ZRMXInputSelector& newSelector);
    // The nodes whose node id is not -1, in slot order.
    virtual std::vector<std::shared_ptr<ZRMXMixerNodeBase>> GetUsedMixerNodes();
    // The first of those nodes whose input selector has the selector's input
    // id, empty when none has; *hasUsedNodes (when given) tells whether there
    // are used nodes at all. Copies no selector and no list.
    std::shared_ptr<ZRMXMixerNodeBase> FindUsedMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector,
                                                         bool* hasUsedNodes);
    // Calls the function for each slot's node in order, with the node lock
    // held, until it sets *stop.
    virtual void ForEachMixerNode(const std::function<void(std::shared_ptr<ZRMXMixerNodeBase>, bool*)>& function);
    virtual bool IsMixerDeviceInitialized();
    virtual void ResetMixerNodes();
    virtual double GetMixerNodeGain(const std::shared_ptr<ZRMXMixerNodeBase>& node);
    // The base answers ErrNotImplemented.
    virtual ZRAVResult SetMixerNodeGain(const std::shared_ptr<ZRMXMixerNodeBase>& node, double gain);
    virtual double GetMixerOutputLevel();
    // The base sets the output's level or mute; -5 without output.
    virtual ZRAVResult SetMixerOutputLevel(double level, const std::shared_ptr<ZRMXOutputInterface>& output);
    virtual ZRAVResult SetMixerOutputMute(bool mute, const std::shared_ptr<ZRMXOutputInterface>& output);
    // Type 1: the output's stream monitor; type 2: the stream-monitor
    // output's, inverted. -2 without the output needed.
    virtual ZRAVResult EnableStreamMonitor(bool enable);
    // The base puts the node into the first free slot; Ok also without one.
    virtual ZRAVResult AddMixerNode(const std::shared_ptr<ZRMXMixerNodeBase>& node);
    virtual double GetMixerNodeVULevel(const std::shared_ptr<ZRMXMixerNodeBase>& node, int channel);
    // The levels of both channels of a node, channel 0 first, as
    // GetMixerNodeVULevel answers them; the base asks it for each channel.
    virtual void GetMixerNodeVULevels(const std::shared_ptr<ZRMXMixerNodeBase>& node, double (&levels)[2]);
    virtual double GetMixerOutputVULevel(int channel);
    // Slot index gets a new "Empty node". The caller holds the node lock.
    virtual void ResetMixerNode(unsigned index);
    // Mutes and frees the first node of the input.
    virtual void _EraseMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector);
    virtual void _MuteMixerNode(const std::shared_ptr<ZRMXMixerNodeBase>& node);
    // Reads the input's selector, sets its availability and writes it back.
    virtual void SetInputAvailable(const std::shared_ptr<ZRMXInputInterface>& input, bool available);

    std::shared_ptr<ZRMXOutputInterface> GetOutput();
    // Mutes and stops the previous output and stores the new one, observed.
    void SetOutput(const std::shared_ptr<ZRMXOutputInterface>& output);
    // Stops the previous stream-monitor output and stores the new one.
    void SetStreamMonitorOutput(const std::shared_ptr<ZRMXOutputInterface>& output);
    // Stops the first input equal to the selector and, with erase, removes it
    // and frees its node. Ok, also when none matches.
    ZRAVResult StopMixingOnInput(const ZRMX_Settings::ZRMXInputSelector& selector, bool erase);

protected:
    // Marks a change of the layout (see LayoutRevision).
    static void NoteLayoutChange();

    // The registration through which the mixer hears the properties it
    // observes: by shared ownership; empty when the mixer is not owned by a
    // shared pointer.
    KVOItem ObserverItem();
    // Registers the mixer for the node classes' gain and mute. Call with none
    // of the mixer's locks held.
    void ObserveNodeKeys();

    CZonThreadMutex& NodeLock() { return m_nodeLock; }
    CZonThreadMutex& OutputLock() { return m_outputLock; }
    // The slots; the caller holds the node lock.
    std::array<std::shared_ptr<ZRMXMixerNodeBase>, kNodeSlots>& Slots() { return m_nodes; }
    // Copies of the outputs without the output lock held by the caller.
    std::shared_ptr<ZRMXOutputInterface> GetStreamMonitorOutput();

private:
    const ZRMXMixerType m_type;
    CZonThreadMutex m_nodeLock;
    std::array<std::shared_ptr<ZRMXMixerNodeBase>, kNodeSlots> m_nodes;
    CZonThreadMutex m_inputLock;
    std::vector<std::shared_ptr<ZRMXInputInterface>> m_inputs;
    CZonThreadMutex m_outputLock;
    std::shared_ptr<ZRMXOutputInterface> m_output;
    std::shared_ptr<ZRMXOutputInterface> m_streamMonitorOutput;
};
