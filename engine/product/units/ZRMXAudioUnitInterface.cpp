/*
 * Default start and stop of a product unit: they only set, clear or read the atomic running flag
 * and build nothing.
 */
#include "ZRMXAudioUnitInterface.h"

ZRMXAudioUnitInterface::~ZRMXAudioUnitInterface() = default;

ZRAVResult ZRMXAudioUnitInterface::AudioUnitStart(ZRAVTimestamp)
{
    m_running.store(true);
    return ZRAVResult(ZRAVResult::ErrNotImplemented);
}

bool ZRMXAudioUnitInterface::AudioUnitStop()
{
    return m_running.exchange(false);
}

bool ZRMXAudioUnitInterface::IsAudioUnitRunning() const
{
    return m_running.load();
}
