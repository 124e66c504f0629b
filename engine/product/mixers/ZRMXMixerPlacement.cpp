// Node placement of the driver-backed mixer: which slot a new node takes,
// which driver channel (node id) it stands for, the gain and mute it starts
// with, and the companion that routes it to the stream-monitor output.

#include "ZRMXMixer.h"

#include <vector>

#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXMixer");

namespace
{

// The virtual channel numbers an external device may take.
constexpr int kVirtualChannelNumbers[] = {0, 1, 2, 3, 4, 5, 6, 7};

} // namespace

ZRAVResult ZRMXMixer::CreateMixerNode(const ZRMX_Settings::ZRMXInputSelector& selector,
                                      std::shared_ptr<ZRMXMixerNodeBase>* out)
{
    CZonThreadMutexLock hold(NodeLock());
    const std::shared_ptr<ZRMXOutputInterface> output = GetOutput();
    // A missing output and a null out both give ErrNullPointer, and out is left as it was.
    if (!output || out == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    auto node = std::make_shared<ZRMXMixerNode>(GetFriendlyName(), nullptr, selector, output->GetOutputSelector());
    // Init runs here, so the node id and both crosspoint sides are set before AddMixerNode places
    // the node.
    node->Init();
    *out = std::move(node);
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXMixer::AddMixerNode(const std::shared_ptr<ZRMXMixerNodeBase>& node)
{
    if (!node)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    CZonThreadMutexLock hold(NodeLock());
    auto& slots = Slots();
    const ZRMX_Settings::ZRMXInputType type = node->GetSelector().GetInputType();
    const std::string inputId = node->GetInputSelector().GetInputID();

    // Gain and mute saved for this input id replace the node's own before placement, so a node
    // rebuilt for the same input keeps them.
    auto saved = m_savedNodeSettings.find(inputId);
    if (saved != m_savedNodeSettings.end())
    {
        node->SetGain(saved->second.GetGain());
        node->SetMute(saved->second.GetMute());
    }

    int slot = -1;
    int previousNodeId = -1;
    int chosenNumber = -1;
    // The node of the same input, from an earlier pass or earlier in this
    // one. Free slots hold no input.
    for (unsigned i = 0; i < kNodeSlots; ++i)
    {
        // A match reuses that slot and its node id: the new node replaces the old one there
        // instead of taking a second slot.
        const int nodeId = slots[i]->GetSelector().GetNodeID();
        if (nodeId != -1 && slots[i]->GetInputSelector().GetInputID() == inputId)
        {
            slot = static_cast<int>(i);
            previousNodeId = nodeId;
            break;
        }
    }
    const bool sameInput = slot != -1;
    bool placeable = true;
    if (!sameInput)
    {
        if (type == ZRMX_Settings::ZRMXInputTypeTervaneMicrophoneOther ||
            type == ZRMX_Settings::ZRMXInputTypeExternalDevice)
        {
            // A number counts as used when any slot's node id equals it, including a microphone's
            // node id 0. Example: slots with node ids 0, 7 and 6 leave 1 to 5 free, and back()
            // picks 5, the highest.
            std::vector<int> candidates;
            for (int number : kVirtualChannelNumbers)
            {
                bool used = false;
                for (const auto& other : slots)
                    used = used || other->GetSelector().GetNodeID() == number;
                if (!used)
                    candidates.push_back(number);
            }
            if (candidates.empty())
                placeable = false;
            else
                chosenNumber = candidates.back();
        }
        else if (type != ZRMX_Settings::ZRMXInputTypeTervaneMicrophone &&
                 type != ZRMX_Settings::ZRMXInputTypeVirtualChannel)
        {
            // Any other input type cannot be placed and ends in the logged ErrNotFound below.
            placeable = false;
        }
        if (placeable)
        {
            for (unsigned i = 0; i < kNodeSlots; ++i)
            {
                if (slots[i]->GetSelector().GetNodeID() == -1)
                {
                    slot = static_cast<int>(i);
                    break;
                }
            }
        }
    }
    if (!placeable || slot == -1)
    {
        ZON_ERR("ZRMXMixer::AddMixerNode", "Found no free slot for mixer node");
        return ZRAVResult(ZRAVResult::ErrNotFound);
    }
    slots[static_cast<unsigned>(slot)] = node;

    ZRMX_Settings::ZRMXMixerNodeSelector selector = node->GetSelector();
    // A microphone's node id 0 goes only into the node selector. An external device's node id is
    // also written to its input selector through UpdateNodeId.
    if (type == ZRMX_Settings::ZRMXInputTypeTervaneMicrophone)
    {
        selector.SetNodeID(0);
    }
    else if (type == ZRMX_Settings::ZRMXInputTypeExternalDevice)
    {
        const int nodeId = sameInput ? previousNodeId : chosenNumber;
        selector.SetNodeID(nodeId);
        node->UpdateNodeId(nodeId);
    }
    // For a driver node, this also recomputes the input side of both crosspoints from the new node
    // id.
    node->SetSelector(selector);

    if (GetMixerType() == ZRMXMixerTypeStream)
    {
        // The companion gets the same selector, so its input side matches the node's. When no
        // companion can be made, the empty pointer replaces the slot's previous one.
        std::shared_ptr<ZRMXMixerNode> companion = _CreateMonitorNode(node);
        if (companion)
            companion->SetSelector(selector);
        m_monitorNodes[static_cast<unsigned>(slot)] = std::move(companion);
    }
    // The node lock is still held, so the revision changes only after the slot and its companion
    // are both stored.
    NoteLayoutChange();
    return ZRAVResult(ZRAVResult::Ok);
}

std::shared_ptr<ZRMXMixerNode> ZRMXMixer::_CreateMonitorNode(const std::shared_ptr<ZRMXMixerNodeBase>& node)
{
    // This runs nested inside AddMixerNode's hold. The node lock is recursive, so taking it again
    // does not block.
    CZonThreadMutexLock hold(NodeLock());
    const std::shared_ptr<ZRMXOutputInterface> monitorOutput = GetStreamMonitorOutput();
    if (!monitorOutput || !node)
        return nullptr;
    auto companion = std::make_shared<ZRMXMixerNode>(GetFriendlyName(), nullptr, node->GetInputSelector(),
                                                     monitorOutput->GetOutputSelector());
    // The mixer observes the companion's keys through the class-wide
    // registration that ConfigureMixerNodes makes outside the mixer's locks.
    companion->Init();
    return companion;
}
