/*
 * Implements the shared input base. Its property table binds the frame-count and milliseconds
 * properties to the getters and setters below. The buffer size sits in an atomic, so property
 * access needs no lock. The selector accessors copy, replace or edit the held selector under
 * m_selectorLock.
 */
#include "ZRMXInputBase.h"

#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVConstants.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXInputBase");

// A null properties pointer selects the input table built below.
ZRMXInputBase::ZRMXInputBase(const std::string& name, KVCMap* properties)
    : ZRAVUnit(name, properties != nullptr ? properties : GetMyObjectProperties(), 0, 0)
{
}

ZRMXInputBase::~ZRMXInputBase() = default;

KVCMap* ZRMXInputBase::GetMyObjectProperties()
{
    // The parent is the object table, not the unit table: inputs have no
    // pins to report on.
    static KVCMap* table = KVCMap::Derive(ZRAVObject::GetMyObjectProperties(),
                                          [](KVCMap& map)
                                          {
                                              // Both properties are read-write; the table calls
                                              // these members whenever a property is read or
                                              // written.
                                              map.Add(new KVCIntProperty<ZRMXInputBase>(
                                                  kZRAVKeyAudioBufferSizeFrames, KVCAccessReadWrite,
                                                  &ZRMXInputBase::SetAudioBufferFrameCount,
                                                  &ZRMXInputBase::GetAudioBufferFrameCount));
                                              map.Add(new KVCIntProperty<ZRMXInputBase>(
                                                  kZRAVKeyAudioBufferSizeMs, KVCAccessReadWrite,
                                                  &ZRMXInputBase::SetAudioBufferSizeMs,
                                                  &ZRMXInputBase::GetAudioBufferSizeMs));
                                          });
    return table;
}

int64_t ZRMXInputBase::GetAudioBufferFrameCount() const
{
    // The frame count always reads 0, and a write through the property is dropped.
    return 0;
}

void ZRMXInputBase::SetAudioBufferFrameCount(int64_t)
{
}

int64_t ZRMXInputBase::GetAudioBufferSizeMs() const
{
    return m_audioBufferSizeMs.load();
}

void ZRMXInputBase::SetAudioBufferSizeMs(int64_t milliseconds)
{
    // Any value is stored, zero or negative included, with no check.
    m_audioBufferSizeMs.store(milliseconds);
}

ZRMX_Settings::ZRMXInputSelector ZRMXInputBase::GetInputSelector()
{
    CZonThreadMutexLock hold(m_selectorLock);
    // Callers get a copy, so later changes to the held selector do not reach it.
    return m_inputSelector;
}

void ZRMXInputBase::SetInputSelector(const ZRMX_Settings::ZRMXInputSelector& selector)
{
    CZonThreadMutexLock hold(m_selectorLock);
    m_inputSelector = selector;
}

void ZRMXInputBase::SetMixerNodeID(int32_t nodeId)
{
    CZonThreadMutexLock hold(m_selectorLock);
    // Only the node id changes, and under the same lock as SetInputSelector, so the two cannot
    // interleave.
    m_inputSelector.SetMixerNodeID(nodeId);
}

std::shared_ptr<ZRAVUnit> ZRMXInputBase::GetAudioUnit()
{
    // Input units expose no separate audio unit: the answer is always null.
    return nullptr;
}
