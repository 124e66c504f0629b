/*
 * Gives a mixer node the two DSP crosspoints through which its input reaches the mix output, one
 * per input channel, and drops each channel's first full meter reading. Init fills the output side
 * once from the output selector's type, then the input side from the node selector. SetSelector
 * later refreshes only the input side, so a node given another node id or input type is rerouted
 * without a new Init. A non-recursive mutex of the node's own guards the crosspoints only while
 * they are read or written.
 */
#include "ZRMXMixerNode.h"

#include "KVCMap.h"

ZRMXMixerNode::ZRMXMixerNode(const std::string& name, KVCMap* properties,
                             ZRMX_Settings::ZRMXInputSelector inputSelector,
                             ZRMX_Settings::ZRMXOutputSelector outputSelector)
    : ZRMXMixerNodeBase(name, properties != nullptr ? properties : GetMyObjectProperties(), std::move(inputSelector),
                        std::move(outputSelector))
{
}

ZRMXMixerNode::~ZRMXMixerNode() = default;

// Built once on the first call. The derivation adds no key, so driver nodes expose exactly the
// node base's properties.
KVCMap* ZRMXMixerNode::GetMyObjectProperties()
{
    static KVCMap* table = KVCMap::Derive(ZRMXMixerNodeBase::GetMyObjectProperties(), [](KVCMap&) {});
    return table;
}

void ZRMXMixerNode::SetSelector(const ZRMX_Settings::ZRMXMixerNodeSelector& selector)
{
    ZRMXMixerNodeBase::SetSelector(selector);
    UpdateInputSide(selector);
}

void ZRMXMixerNode::UpdateInputSide(const ZRMX_Settings::ZRMXMixerNodeSelector& selector)
{
    // Example: an external device with node id 2 gives {2, 4} for channel 0 and {2, 5} for channel
    // 1. A microphone with node id 0 gives {1, 0} on both. Any other input type keeps the previous
    // input side.
    const int n = selector.GetNodeID();
    std::lock_guard<std::mutex> hold(m_crosspointLock);
    switch (selector.GetInputType())
    {
    case ZRMX_Settings::ZRMXInputTypeTervaneMicrophone:
        m_crosspoints[0].input = TUsbAudioDspChannel{1, n};
        m_crosspoints[1].input = TUsbAudioDspChannel{1, n};
        break;
    case ZRMX_Settings::ZRMXInputTypeVirtualChannel:
    case ZRMX_Settings::ZRMXInputTypeExternalDevice:
        m_crosspoints[0].input = TUsbAudioDspChannel{2, 2 * n};
        m_crosspoints[1].input = TUsbAudioDspChannel{2, 2 * n + 1};
        break;
    default: break;
    }
}

double ZRMXMixerNode::GetVULevelChannel1() const
{
    return ZRMXMixerNodeBase::GetVULevelChannel1();
}

double ZRMXMixerNode::GetVULevelChannel2() const
{
    return ZRMXMixerNodeBase::GetVULevelChannel2();
}

void ZRMXMixerNode::SetVULevel(double value, int channel)
{
    if (channel != 0 && channel != 1)
        return;
    // Only a reading of exactly 1.0 consumes the flag, whenever it comes. Lower readings before it
    // are stored and leave the flag set, and later 1.0 readings are stored.
    if (value == 1.0 && m_skipFirstFullLevel[channel].exchange(false))
        return;
    StoreVULevel(value, channel);
}

ZRAVResult ZRMXMixerNode::Init()
{
    // The base copies the input selector's mixer node id on every call, so a repeated Init
    // refreshes the node id but leaves the crosspoints as they were.
    ZRMXMixerNodeBase::Init();
    if (IsNodeInitialized())
        return ZRAVResult(ZRAVResult::Ok);
    const ZRMX_Settings::ZRMXOutputType outputType = GetOutputSelector().GetType();
    {
        // The block closes before UpdateInputSide, which takes this same non-recursive mutex.
        // Example: channel 1 of a stream output goes to {6, 1}, and of a render device to {6, 3}.
        std::lock_guard<std::mutex> hold(m_crosspointLock);
        for (int c = 0; c < 2; ++c)
        {
            switch (outputType)
            {
            case ZRMX_Settings::ZRMXOutputTypeStream: m_crosspoints[c].output = TUsbAudioDspChannel{6, c}; break;
            case ZRMX_Settings::ZRMXOutputTypeRenderDevice:
                m_crosspoints[c].output = TUsbAudioDspChannel{6, c + 2};
                break;
            case ZRMX_Settings::ZRMXOutputTypeMicrophoneHeadphone:
                m_crosspoints[c].output = TUsbAudioDspChannel{5, c};
                break;
            default: break;
            }
        }
    }
    UpdateInputSide(GetSelector());
    SetNodeInitialized(true);
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXMixerNode::Deinit()
{
    SetNodeInitialized(false);
}

TUsbAudioDspMixerSelector ZRMXMixerNode::GetCrosspoint(int channel) const
{
    std::lock_guard<std::mutex> hold(m_crosspointLock);
    return channel == 0 || channel == 1 ? m_crosspoints[channel] : TUsbAudioDspMixerSelector{};
}

void ZRMXMixerNode::GetCrosspoints(TUsbAudioDspMixerSelector (&crosspoints)[2]) const
{
    std::lock_guard<std::mutex> hold(m_crosspointLock);
    crosspoints[0] = m_crosspoints[0];
    crosspoints[1] = m_crosspoints[1];
}
