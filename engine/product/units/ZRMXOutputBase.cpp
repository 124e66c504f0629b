/*
 * Implements the state shared by the output units. The property table routes the level and mute
 * keys to the held selector's volume and mute, the frame-count key to a value that reads 0, the
 * millisecond key to an atomic size, and the two read-only VU keys to atomic levels. The selector
 * is copied in and out under m_selectorLock; the other values are atomics, read and written
 * without a lock.
 */
#include "ZRMXOutputBase.h"

#include <algorithm>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZRAVConstants.h"
#include "ZRMXConstants.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRMXOutputBase");

// A null table falls back to this class's own.
ZRMXOutputBase::ZRMXOutputBase(const std::string& name, KVCMap* properties)
    : ZRAVUnit(name, properties != nullptr ? properties : GetMyObjectProperties(), 0, 0)
{
}

ZRMXOutputBase::~ZRMXOutputBase() = default;

KVCMap* ZRMXOutputBase::GetMyObjectProperties()
{
    using Self = ZRMXOutputBase;
    // Built from the object table once, on the first call. The VU keys get no setter, so they are
    // read-only.
    static KVCMap* table = KVCMap::Derive(
        ZRAVObject::GetMyObjectProperties(),
        [](KVCMap& map)
        {
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyOutputLevel, KVCAccessReadWrite, &Self::SetOutputLevel,
                                                &Self::GetOutputLevel));
            map.Add(new KVCBoolProperty<Self>(kZRMXKeyOutputMute, KVCAccessReadWrite, &Self::SetOutputMute,
                                              &Self::GetOutputMute));
            map.Add(new KVCIntProperty<Self>(kZRAVKeyAudioBufferSizeFrames, KVCAccessReadWrite,
                                             &Self::SetAudioBufferFrameCount, &Self::GetAudioBufferFrameCount));
            map.Add(new KVCIntProperty<Self>(kZRAVKeyAudioBufferSizeMs, KVCAccessReadWrite,
                                             &Self::SetAudioBufferSizeMs, &Self::GetAudioBufferSizeMs));
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyOutputVULevelChannel1, KVCAccessReadOnly, nullptr,
                                                &Self::GetVULevelChannel1));
            map.Add(new KVCDoubleProperty<Self>(kZRMXKeyOutputVULevelChannel2, KVCAccessReadOnly, nullptr,
                                                &Self::GetVULevelChannel2));
        });
    return table;
}

double ZRMXOutputBase::GetVULevelChannel1() const
{
    return m_vuLevel1.load();
}

double ZRMXOutputBase::GetVULevelChannel2() const
{
    return m_vuLevel2.load();
}

double ZRMXOutputBase::SetVULevel(double level, int channel)
{
    // Examples: -60 dB or lower gives 0, -30 dB gives 0.5, -12 dB gives 0.8, and 0 dB or higher
    // gives 1. A channel other than 0 or 1 still has its ratio answered, with nothing stored.
    const double ratio = std::clamp((level + 60.0) / 60.0, 0.0, 1.0);
    StoreVULevel(ratio, channel);
    return ratio;
}

void ZRMXOutputBase::StoreVULevel(double ratio, int channel)
{
    if (channel == 0)
        m_vuLevel1.store(ratio);
    else if (channel == 1)
        m_vuLevel2.store(ratio);
}

int64_t ZRMXOutputBase::GetAudioBufferFrameCount() const
{
    return 0;
}

void ZRMXOutputBase::SetAudioBufferFrameCount(int64_t)
{
}

int64_t ZRMXOutputBase::GetAudioBufferSizeMs() const
{
    return m_audioBufferSizeMs.load();
}

// There is no range check; the output's bridge halves this value for its capture unit.
void ZRMXOutputBase::SetAudioBufferSizeMs(int64_t milliseconds)
{
    m_audioBufferSizeMs.store(milliseconds);
}

// The level and mute live in the selector, so SetOutputSelector overwrites them and a
// GetOutputSelector copy carries them.
void ZRMXOutputBase::SetOutputLevel(double level)
{
    CZonThreadMutexLock hold(m_selectorLock);
    m_outputSelector.SetVolume(level);
}

double ZRMXOutputBase::GetOutputLevel()
{
    CZonThreadMutexLock hold(m_selectorLock);
    return m_outputSelector.GetVolume();
}

void ZRMXOutputBase::SetOutputMute(bool mute)
{
    CZonThreadMutexLock hold(m_selectorLock);
    m_outputSelector.SetMute(mute);
}

bool ZRMXOutputBase::GetOutputMute()
{
    CZonThreadMutexLock hold(m_selectorLock);
    return m_outputSelector.GetMute();
}

ZRMX_Settings::ZRMXOutputSelector ZRMXOutputBase::GetOutputSelector()
{
    CZonThreadMutexLock hold(m_selectorLock);
    return m_outputSelector;
}

void ZRMXOutputBase::SetOutputSelector(const ZRMX_Settings::ZRMXOutputSelector& selector)
{
    CZonThreadMutexLock hold(m_selectorLock);
    m_outputSelector = selector;
}

// Only stored; nothing in this file reads it.
void ZRMXOutputBase::SetStreamMonitor(bool on)
{
    m_streamMonitor.store(on);
}
