/*
 * Holds one input's per-mix state: the input and output selectors, a node selector with input
 * type, gain, mute and node id, and two VU levels. The gain and mute properties go through the
 * accessors below, so the property and SetGain or SetMute change the same value. The node id is 0
 * until Init copies the input selector's mixer node id; UpdateNodeId or SetSelector can replace it
 * later. One mutex guards all three selectors and is held only while a value is copied. The VU
 * levels are atomics read without a lock.
 */
#include "ZRMXMixerNodeBase.h"

#include <algorithm>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRMXConstants.h"

ZRMXMixerNodeBase::ZRMXMixerNodeBase(const std::string& name, KVCMap* properties,
                                     ZRMX_Settings::ZRMXInputSelector inputSelector,
                                     ZRMX_Settings::ZRMXOutputSelector outputSelector)
    : ZRAVUnit(name, properties != nullptr ? properties : GetMyObjectProperties(), 0, 0),
      m_inputSelector(std::move(inputSelector)), m_outputSelector(std::move(outputSelector))
{
    m_nodeSelector.SetInputType(m_inputSelector.GetType());
    m_nodeSelector.SetGain(m_inputSelector.GetMixerNodeGain());
    m_nodeSelector.SetMute(m_inputSelector.GetMixerNodeMute());
    m_nodeSelector.SetNodeID(0);
}

ZRMXMixerNodeBase::~ZRMXMixerNodeBase() = default;

KVCMap* ZRMXMixerNodeBase::GetMyObjectProperties()
{
    using Self = ZRMXMixerNodeBase;
    // Built once on the first call. The two VU keys get no setter, so only their getters serve
    // them.
    static KVCMap* table = KVCMap::Derive(
        ZRAVObject::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMixerNodeGain, KVCAccessReadWrite, &Self::SetGain,
                                                &Self::GetGain));
            map.Add(new KVCBoolProperty<Self>(kZRMXKeyMixerNodeMute, KVCAccessReadWrite, &Self::SetMute,
                                              &Self::GetMute));
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMixerNodeAudioVULevelChannel1, KVCAccessReadOnly, nullptr,
                                                &Self::GetVULevelChannel1));
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyMixerNodeAudioVULevelChannel2, KVCAccessReadOnly, nullptr,
                                                &Self::GetVULevelChannel2));
        });
    return table;
}

double ZRMXMixerNodeBase::GetGain() const
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    return m_nodeSelector.GetGain();
}

void ZRMXMixerNodeBase::SetGain(double gain)
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    m_nodeSelector.SetGain(gain);
}

bool ZRMXMixerNodeBase::GetMute() const
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    return m_nodeSelector.GetMute();
}

void ZRMXMixerNodeBase::SetMute(bool mute)
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    m_nodeSelector.SetMute(mute);
}

ZRMX_Settings::ZRMXInputSelector ZRMXMixerNodeBase::GetInputSelector() const
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    return m_inputSelector;
}

void ZRMXMixerNodeBase::SetInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    m_inputSelector = selector;
}

bool ZRMXMixerNodeBase::HasInput(const ZRMX_Settings::ZRMXInputSelector& selector) const
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    return m_inputSelector == selector;
}

ZRMX_Settings::ZRMXOutputSelector ZRMXMixerNodeBase::GetOutputSelector() const
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    return m_outputSelector;
}

void ZRMXMixerNodeBase::SetOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& selector)
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    m_outputSelector = selector;
}

ZRMX_Settings::ZRMXMixerNodeSelector ZRMXMixerNodeBase::GetSelector() const
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    return m_nodeSelector;
}

void ZRMXMixerNodeBase::SetSelector(const ZRMX_Settings::ZRMXMixerNodeSelector& selector)
{
    // All four fields change under one hold, so a concurrent GetSelector sees either all old or
    // all new values.
    std::lock_guard<std::mutex> hold(m_selectorLock);
    m_nodeSelector.SetInputType(selector.GetInputType());
    m_nodeSelector.SetGain(selector.GetGain());
    m_nodeSelector.SetMute(selector.GetMute());
    m_nodeSelector.SetNodeID(selector.GetNodeID());
}

void ZRMXMixerNodeBase::UpdateNodeId(int32_t nodeId)
{
    // Both ids change under one hold, so GetSelector and GetInputSelector never disagree on the
    // node id in between.
    std::lock_guard<std::mutex> hold(m_selectorLock);
    m_nodeSelector.SetNodeID(nodeId);
    m_inputSelector.SetMixerNodeID(nodeId);
}

double ZRMXMixerNodeBase::GetVULevelChannel1() const
{
    return m_vuLevel1.load();
}

double ZRMXMixerNodeBase::GetVULevelChannel2() const
{
    return m_vuLevel2.load();
}

void ZRMXMixerNodeBase::SetVULevel(double value, int channel)
{
    // Example: -30 dB gives (-30 + 60) / 60 = 0.5. -70 dB clamps to 0, and +6 dB clamps to 1.
    StoreVULevel(std::clamp((value + 60.0) / 60.0, 0.0, 1.0), channel);
}

void ZRMXMixerNodeBase::StoreVULevel(double ratio, int channel)
{
    // Each channel has its own atomic, so a reader of the level property never waits on a meter
    // update.
    if (channel == 0)
        m_vuLevel1.store(ratio);
    else if (channel == 1)
        m_vuLevel2.store(ratio);
}

ZRAVResult ZRMXMixerNodeBase::Init()
{
    std::lock_guard<std::mutex> hold(m_selectorLock);
    // The value is copied, not linked. A later change of the input selector's mixer node id
    // reaches the node selector only through the next Init or through UpdateNodeId.
    m_nodeSelector.SetNodeID(m_inputSelector.GetMixerNodeId());
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXMixerNodeBase::Deinit()
{
}
