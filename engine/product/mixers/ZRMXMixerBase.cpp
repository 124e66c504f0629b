/*
 * Keeps the mixer's inputs, a fixed array of kNodeSlots node slots and the main and stream-monitor
 * outputs, each behind its own lock, taken in the order inputs, nodes, outputs. Free slots hold
 * placeholder nodes whose node id is -1, and every slot or output change advances one counter
 * shared by all mixers, so readers can tell when the layout has moved. Property notifications for
 * node gain and mute and for output level and mute are routed through virtual setters, which this
 * class mostly answers with zeros or ErrNotImplemented. ConfigureMixerNodes must register
 * observers before taking any mixer lock, then builds one node per input. InvalidateChannels,
 * re-marking by AddInput or GetInput, then EraseInvalidatedChannels together drop the inputs that
 * were not claimed again.
 */
#include "ZRMXMixerBase.h"

#include <algorithm>
#include <atomic>

#include "CZonScopeTrace.h"
#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRMXConstants.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMixerBase");

namespace
{

// Friendly name of the placeholder nodes that fill free slots.
const std::string kEmptyNodeName = "Empty node";

// One counter for the whole process, not per mixer: a change in any mixer advances it.
std::atomic<uint64_t> gLayoutRevision{1};

// Stops only units that also implement ZRMXAudioUnitInterface; others, and an empty pointer (the
// dynamic_cast then yields null), are skipped.
template <class Unit>
void StopUnitOf(const std::shared_ptr<Unit>& unit)
{
    if (auto* audio = dynamic_cast<ZRMXAudioUnitInterface*>(unit.get()))
        audio->AudioUnitStop();
}

// Empty string when the output is null or is not a ZRAVObject.
std::string ObjectIdOf(const std::shared_ptr<ZRMXOutputInterface>& output)
{
    auto* object = dynamic_cast<ZRAVObject*>(output.get());
    return object != nullptr ? object->GetObjectID() : std::string();
}

} // namespace

// Null properties fall back to ZRAVObject's table; the qualified call fills every slot with a
// placeholder through the base version.
ZRMXMixerBase::ZRMXMixerBase(const std::string& name, KVCMap* properties, ZRMXMixerType type)
    : ZRAVObject(name, properties != nullptr ? properties : ZRAVObject::GetMyObjectProperties()), m_type(type)
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::ZRMXMixerBase");
    for (unsigned i = 0; i < kNodeSlots; ++i)
        ZRMXMixerBase::ResetMixerNode(i);
}

uint64_t ZRMXMixerBase::LayoutRevision()
{
    // Acquire pairs with the acq_rel increment in NoteLayoutChange, so a reader that sees the new
    // value also sees the change before it.
    return gLayoutRevision.load(std::memory_order_acquire);
}

void ZRMXMixerBase::NoteLayoutChange()
{
    gLayoutRevision.fetch_add(1, std::memory_order_acq_rel);
}

ZRMXMixerBase::~ZRMXMixerBase()
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::~ZRMXMixerBase");
    // Qualified so the base version runs; by now the derived part is already destroyed.
    ZRMXMixerBase::EraseAllChannels();
}

KVOItem ZRMXMixerBase::ObserverItem()
{
    // Empty when the mixer is not owned by a shared_ptr; callers then register nothing.
    std::shared_ptr<ZRAVObject> self = weak_from_this().lock();
    if (!self)
        return KVOItem();
    return KVOItem::FromShared(std::static_pointer_cast<KVObserver>(self));
}

void ZRMXMixerBase::ObserveNodeKeys()
{
    const KVOItem item = ObserverItem();
    if (item.IsUnset())
        return;
    // The driver node's table shares these property objects.
    KVCMap* table = ZRMXMixerNodeBase::GetMyObjectProperties();
    // Registers on the node class's shared table, so gain and mute changes of every node arrive
    // here and are told apart by object id.
    for (const std::string* key : {&kZRMXKeyMixerNodeGain, &kZRMXKeyMixerNodeMute})
        if (KVCProperty* property = table->Find(*key))
            property->AddObserver(item);
}

void ZRMXMixerBase::UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair, KVCProperty*)
{
    const std::shared_ptr<ZRMXOutputInterface> output = GetOutput();
    // Level and mute of the main output are applied to GetLevelOutput, which is not necessarily
    // the output that notified.
    if (output && ObjectIdOf(output) == objectId)
    {
        if (pair.key == kZRMXKeyOutputLevel)
            SetMixerOutputLevel(pair.value.doubleValue, GetLevelOutput());
        else if (pair.key == kZRMXKeyOutputMute)
            SetMixerOutputMute(pair.value.boolValue, GetLevelOutput());
    }
    // Gain and mute are folded into one effective gain: gain 0.8, unmuted, then mute true sends
    // 0.0; mute false sends node->GetGain(), here 0.8. A new gain on a muted node sends 0.0.
    const bool isGain = pair.key == kZRMXKeyMixerNodeGain;
    const bool isMute = pair.key == kZRMXKeyMixerNodeMute;
    if (!isGain && !isMute)
        return;
    // SetMixerNodeGain overrides run with the node lock held.
    CZonThreadMutexLock hold(m_nodeLock);
    for (const auto& node : m_nodes)
    {
        if (node->GetObjectID() != objectId)
            continue;
        if (isGain)
            SetMixerNodeGain(node, node->GetMute() ? 0.0 : pair.value.doubleValue);
        else
            SetMixerNodeGain(node, pair.value.boolValue ? 0.0 : node->GetGain());
    }
}

// Does nothing here; the gain and mute are dropped unless a derived mixer keeps them.
void ZRMXMixerBase::AddInputWithNodeSettings(const std::shared_ptr<ZRMXInputInterface>&, double, bool)
{
}

void ZRMXMixerBase::AddInput(const std::shared_ptr<ZRMXInputInterface>& input)
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::AddInput");
    if (!input)
        return;
    // Marked available before being stored; the same input added twice is appended twice.
    CZonThreadMutexLock hold(m_inputLock);
    SetInputAvailable(input, true);
    m_inputs.push_back(input);
}

std::vector<std::shared_ptr<ZRMXInputInterface>> ZRMXMixerBase::GetInputs()
{
    CZonThreadMutexLock hold(m_inputLock);
    return m_inputs;
}

ZRAVResult ZRMXMixerBase::GetInput(const ZRMX_Settings::ZRMXInputSelector& selector,
                                   std::shared_ptr<ZRMXInputInterface>* out, bool markAvailable)
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::GetInput");
    // Returns the first input with an equal selector; markAvailable re-flags it, which keeps it
    // through EraseInvalidatedChannels.
    if (out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(m_inputLock);
    for (const auto& input : m_inputs)
    {
        if (input->GetInputSelector() == selector)
        {
            if (markAvailable)
                SetInputAvailable(input, true);
            *out = input;
            return ZRAVResult(ZRAVResult::Ok);
        }
    }
    return ZRAVResult(ZRAVResult::ErrNotFound);
}

ZRAVResult ZRMXMixerBase::ReplaceInput(const std::shared_ptr<ZRMXInputInterface>& oldInput,
                                       const std::shared_ptr<ZRMXInputInterface>& newInput)
{
    // A null input on either side is Ok with nothing changed; Ok also when no input matched.
    if (!oldInput || !newInput)
        return ZRAVResult(ZRAVResult::Ok);
    const ZRMX_Settings::ZRMXInputSelector selector = oldInput->GetInputSelector();
    CZonThreadMutexLock hold(m_inputLock);
    // Every entry with the old selector is replaced, not only the first.
    for (auto& input : m_inputs)
        if (input->GetInputSelector() == selector)
            input = newInput;
    return ZRAVResult(ZRAVResult::Ok);
}

std::shared_ptr<ZRMXOutputInterface> ZRMXMixerBase::GetLevelOutput()
{
    // The base levels the stream-monitor output, which may be empty.
    return GetStreamMonitorOutput();
}

void ZRMXMixerBase::StopMixing()
{
    // Outputs first, then inputs, then the mixer's own unit; the two locks are never held
    // together.
    ZON_SCOPE_TRACE("ZRMXMixerBase::StopMixing");
    {
        CZonThreadMutexLock hold(m_outputLock);
        StopUnitOf(m_output);
        StopUnitOf(m_streamMonitorOutput);
    }
    {
        CZonThreadMutexLock hold(m_inputLock);
        for (const auto& input : m_inputs)
            StopUnitOf(input);
    }
    AudioUnitStop();
}

void ZRMXMixerBase::EraseAllChannels()
{
    // Every slot's node is deinitialised, placeholders included, then replaced; the layout counter
    // advances once per slot and once more for the outputs.
    ZON_SCOPE_TRACE("ZRMXMixerBase::EraseAllChannels");
    {
        CZonThreadMutexLock hold(m_inputLock);
        m_inputs.clear();
    }
    {
        CZonThreadMutexLock hold(m_nodeLock);
        for (const auto& node : m_nodes)
            node->Deinit();
        for (unsigned i = 0; i < kNodeSlots; ++i)
            ZRMXMixerBase::ResetMixerNode(i);
    }
    {
        CZonThreadMutexLock hold(m_outputLock);
        m_output.reset();
        m_streamMonitorOutput.reset();
        NoteLayoutChange();
    }
}

void ZRMXMixerBase::EraseInvalidatedChannels()
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::EraseInvalidatedChannels");
    CZonThreadMutexLock hold(m_inputLock);
    // Each input is examined once, from a copy: erasing one does not move
    // the next out of the pass.
    const std::vector<std::shared_ptr<ZRMXInputInterface>> inputs = m_inputs;
    for (const auto& input : inputs)
    {
        const ZRMX_Settings::ZRMXInputSelector selector = input->GetInputSelector();
        // Inputs not re-marked available since InvalidateChannels are stopped and erased with
        // their node.
        if (!selector.GetIsAvailable())
            StopMixingOnInput(selector, true);
    }
}

// First of the three steps: every input becomes unavailable until AddInput or GetInput with
// markAvailable flags it again.
void ZRMXMixerBase::InvalidateChannels()
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::InvalidateChannels");
    CZonThreadMutexLock hold(m_inputLock);
    for (const auto& input : m_inputs)
        SetInputAvailable(input, false);
}

ZRAVResult ZRMXMixerBase::StopMixingOnInput(const ZRMX_Settings::ZRMXInputSelector& selector, bool erase)
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::StopMixingOnInput");
    CZonThreadMutexLock hold(m_inputLock);
    auto it = std::find_if(m_inputs.begin(), m_inputs.end(),
                           [&](const std::shared_ptr<ZRMXInputInterface>& input)
                           { return input->GetInputSelector() == selector; });
    // An unknown selector is Ok with nothing done.
    if (it == m_inputs.end())
        return ZRAVResult(ZRAVResult::Ok);
    const std::shared_ptr<ZRMXInputInterface> input = *it;
    StopUnitOf(input);
    if (erase)
    {
        // The input leaves the list before its node is reset; the node is found by input ID alone.
        m_inputs.erase(it);
        _EraseMixerNode(selector);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixerBase::ConfigureMixerNodes()
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::ConfigureMixerNodes");
    // Registering takes the properties' locks, which a notification holds
    // while it waits for the node lock: never register under the mixer's
    // locks.
    ObserveNodeKeys();
    CZonThreadMutexLock holdInputs(m_inputLock);
    for (const auto& input : m_inputs)
    {
        // The node lock is taken per input, inside the input lock, keeping the lock order.
        CZonThreadMutexLock holdNodes(m_nodeLock);
        std::shared_ptr<ZRMXMixerNodeBase> node;
        // An input whose node cannot be created is skipped; the call still returns Ok.
        if (CreateMixerNode(input->GetInputSelector(), &node).Failed() || !node)
            continue;
        AddMixerNode(node);
        // The input receives the node's id whatever AddMixerNode returned.
        input->SetMixerNodeID(node->GetSelector().GetNodeID());
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixerBase::CreateMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector,
                                          std::shared_ptr<ZRMXMixerNodeBase>* out)
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::CreateMixerNode");
    // ErrNullPointer without an output or out; the node is named after the mixer and targets the
    // current output's selector.
    CZonThreadMutexLock hold(m_nodeLock);
    const std::shared_ptr<ZRMXOutputInterface> output = GetOutput();
    if (!output || out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    *out = std::make_shared<ZRMXMixerNodeBase>(GetFriendlyName(), nullptr, selector, output->GetOutputSelector());
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixerBase::UpdateMixerNodeInput(const ZRMX_Settings::ZRMXInputSelector& oldSelector,
                                               const ZRMX_Settings::ZRMXInputSelector& newSelector)
{
    CZonThreadMutexLock hold(m_nodeLock);
    for (const auto& node : m_nodes)
    {
        // Only the first node holding the old input is moved to the new selector.
        if (node->HasInput(oldSelector))
        {
            node->SetInputSelector(newSelector);
            NoteLayoutChange();
            break;
        }
    }
    return ZRAVResult(ZRAVResult::Ok);
}

std::vector<std::shared_ptr<ZRMXMixerNodeBase>> ZRMXMixerBase::GetUsedMixerNodes()
{
    CZonThreadMutexLock hold(m_nodeLock);
    std::vector<std::shared_ptr<ZRMXMixerNodeBase>> used;
    for (const auto& node : m_nodes)
        if (node->GetSelector().GetNodeID() != -1)
            used.push_back(node);
    return used;
}

std::shared_ptr<ZRMXMixerNodeBase> ZRMXMixerBase::FindUsedMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector,
                                                                    bool* hasUsedNodes)
{
    CZonThreadMutexLock hold(m_nodeLock);
    bool used = false;
    std::shared_ptr<ZRMXMixerNodeBase> found;
    for (const auto& node : m_nodes)
    {
        if (node->GetSelector().GetNodeID() == -1)
            continue;
        used = true;
        if (node->HasInput(selector))
        {
            found = node;
            break;
        }
    }
    // Since the search stops only at a used node, this ends up true exactly when any slot is in
    // use, found or not.
    if (hasUsedNodes != nullptr)
        *hasUsedNodes = used;
    return found;
}

void ZRMXMixerBase::ForEachMixerNode(
    const std::function<void(std::shared_ptr<ZRMXMixerNodeBase>, bool*)>& function)
{
    // The callback runs under the node lock; setting *stop ends the walk after the current node.
    if (!function)
        return;
    CZonThreadMutexLock hold(m_nodeLock);
    for (const auto& node : m_nodes)
    {
        bool stop = false;
        function(node, &stop);
        if (stop)
            break;
    }
}

bool ZRMXMixerBase::IsMixerDeviceInitialized()
{
    return true;
}

void ZRMXMixerBase::ResetMixerNodes()
{
    for (unsigned i = 0; i < kNodeSlots; ++i)
        ResetMixerNode(i);
}

double ZRMXMixerBase::GetMixerNodeGain(const std::shared_ptr<ZRMXMixerNodeBase>&)
{
    return 0.0;
}

ZRAVResult ZRMXMixerBase::SetMixerNodeGain(const std::shared_ptr<ZRMXMixerNodeBase>&, double)
{
    // With this default, the gain calls from UpdateObserver have no effect in the base.
    return ZRAVResult(ZRAVResult::ErrNotImplemented);
}

double ZRMXMixerBase::GetMixerOutputLevel()
{
    return 0.0;
}

ZRAVResult ZRMXMixerBase::SetMixerOutputLevel(double level, const std::shared_ptr<ZRMXOutputInterface>& output)
{
    // ErrNotInitialized for a null output; otherwise the level is handed to the output itself.
    if (!output)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    output->SetOutputLevel(level);
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixerBase::SetMixerOutputMute(bool mute, const std::shared_ptr<ZRMXOutputInterface>& output)
{
    if (!output)
        return ZRAVResult(ZRAVResult::ErrNotInitialized);
    output->SetOutputMute(mute);
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixerBase::EnableStreamMonitor(bool enable)
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::EnableStreamMonitor");
    CZonThreadMutexLock hold(m_outputLock);
    if (!m_output)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    // A local mixer sets the output's monitor flag to enable; a stream mixer sets its monitor
    // output's flag to the inverse, so enable true gives false. Other types return Ok unchanged; a
    // missing main output is ErrNullPointer for every type.
    if (m_type == ZRMXMixerTypeLocal)
    {
        m_output->SetStreamMonitor(enable);
    }
    else if (m_type == ZRMXMixerTypeStream)
    {
        if (!m_streamMonitorOutput)
            return ZRAVResult(ZRAVResult::ErrNullPointer);
        m_streamMonitorOutput->SetStreamMonitor(!enable);
    }
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixerBase::AddMixerNode(const std::shared_ptr<ZRMXMixerNodeBase>& node)
{
    if (!node)
        return ZRAVResult(ZRAVResult::Ok);
    CZonThreadMutexLock hold(m_nodeLock);
    // Takes the first placeholder slot; with every slot used the node is dropped and Ok is still
    // returned.
    for (auto& slot : m_nodes)
    {
        if (slot->GetSelector().GetNodeID() == -1)
        {
            slot = node;
            NoteLayoutChange();
            break;
        }
    }
    return ZRAVResult(ZRAVResult::Ok);
}

double ZRMXMixerBase::GetMixerNodeVULevel(const std::shared_ptr<ZRMXMixerNodeBase>&, int)
{
    return 0.0;
}

void ZRMXMixerBase::GetMixerNodeVULevels(const std::shared_ptr<ZRMXMixerNodeBase>& node, double (&levels)[2])
{
    // Two separate single-channel reads; overrides may read both at once.
    levels[0] = GetMixerNodeVULevel(node, 0);
    levels[1] = GetMixerNodeVULevel(node, 1);
}

double ZRMXMixerBase::GetMixerOutputVULevel(int)
{
    return 0.0;
}

void ZRMXMixerBase::ResetMixerNode(unsigned index)
{
    // Out-of-range indexes are ignored. A fresh placeholder replaces the slot, so holders of the
    // old node keep that node unchanged.
    if (index >= kNodeSlots)
        return;
    auto node = std::make_shared<ZRMXMixerNodeBase>(kEmptyNodeName, nullptr, ZRMX_Settings::ZRMXInputSelector(),
                                                    ZRMX_Settings::ZRMXOutputSelector());
    ZRMX_Settings::ZRMXMixerNodeSelector selector;
    selector.SetInputType(ZRMX_Settings::ZRMXInputTypeUnspecified);
    selector.SetGain(0.0);
    selector.SetMute(false);
    selector.SetNodeID(-1);
    node->SetSelector(selector);
    m_nodes[index] = std::move(node);
    NoteLayoutChange();
}

void ZRMXMixerBase::_EraseMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::_EraseMixerNode");
    CZonThreadMutexLock hold(m_nodeLock);
    for (unsigned i = 0; i < kNodeSlots; ++i)
    {
        // Matched by input ID only; only the first matching slot is muted, then reset.
        if (m_nodes[i]->GetInputSelector().GetInputID() == selector.GetInputID())
        {
            _MuteMixerNode(m_nodes[i]);
            ResetMixerNode(i);
            return;
        }
    }
}

void ZRMXMixerBase::_MuteMixerNode(const std::shared_ptr<ZRMXMixerNodeBase>&)
{
}

void ZRMXMixerBase::SetInputAvailable(const std::shared_ptr<ZRMXInputInterface>& input, bool available)
{
    if (!input)
        return;
    // The selector is copied, changed and written back; other fields keep their values.
    ZRMX_Settings::ZRMXInputSelector selector = input->GetInputSelector();
    selector.SetIsAvailable(available);
    input->SetInputSelector(selector);
}

std::shared_ptr<ZRMXOutputInterface> ZRMXMixerBase::GetOutput()
{
    CZonThreadMutexLock hold(m_outputLock);
    return m_output;
}

std::shared_ptr<ZRMXOutputInterface> ZRMXMixerBase::GetStreamMonitorOutput()
{
    CZonThreadMutexLock hold(m_outputLock);
    return m_streamMonitorOutput;
}

void ZRMXMixerBase::SetOutput(const std::shared_ptr<ZRMXOutputInterface>& output)
{
    ZON_SCOPE_TRACE("ZRMXMixerBase::SetOutput");
    // Registered before the output lock is taken (see ConfigureMixerNodes).
    if (auto* object = dynamic_cast<ZRAVObject*>(output.get()))
    {
        const KVOItem item = ObserverItem();
        if (!item.IsUnset())
        {
            object->AddObserver(item, kZRMXKeyOutputLevel);
            object->AddObserver(item, kZRMXKeyOutputMute);
        }
    }
    // The old output is muted and stopped before it is replaced; the new one is taken as it is.
    CZonThreadMutexLock hold(m_outputLock);
    if (m_output)
    {
        SetMixerOutputMute(true, m_output);
        StopUnitOf(m_output);
    }
    m_output = output;
    NoteLayoutChange();
}

void ZRMXMixerBase::SetStreamMonitorOutput(const std::shared_ptr<ZRMXOutputInterface>& output)
{
    CZonThreadMutexLock hold(m_outputLock);
    // Unlike SetOutput, the old monitor output is stopped without a mute and no observers are
    // registered.
    if (m_streamMonitorOutput)
        StopUnitOf(m_streamMonitorOutput);
    m_streamMonitorOutput = output;
    NoteLayoutChange();
}
