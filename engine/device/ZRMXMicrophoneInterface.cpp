/*
 * Default bodies for the exported microphone interface. The special members carry no state, and
 * the two helpers build their answers only from the pure virtual getters, so every implementation
 * inherits them as they are.
 */
#include "ZRMXMicrophoneInterface.h"

ZRMXMicrophoneInterface::ZRMXMicrophoneInterface() = default;

ZRMXMicrophoneInterface::ZRMXMicrophoneInterface(const ZRMXMicrophoneInterface&) = default;

ZRMXMicrophoneInterface& ZRMXMicrophoneInterface::operator=(const ZRMXMicrophoneInterface&)
{
    return *this;
}

ZRMXMicrophoneInterface::~ZRMXMicrophoneInterface() = default;

ZRMXMicrophoneHardwareValues ZRMXMicrophoneInterface::GetMicrophoneHardwareValues()
{
    // With the microphone helper each getter takes its mutex on its own, so the seven values form
    // one snapshot only if the caller holds Lock() across this call.
    ZRMXMicrophoneHardwareValues values;
    values.gain = GetMicrophoneGain();
    values.outputVolume = GetMicrophoneOutputVolume();
    values.directMonitorVolume = GetMicrophoneDirectMonitorVolume();
    values.polarization = GetMicrophonePolarization();
    values.lowCut = GetMicrophoneLowCut();
    values.clipGuard = GetMicrophoneClipGuard();
    values.mute = GetMicrophoneMute();
    return values;
}

void ZRMXMicrophoneInterface::CopyHardwareId(std::string& id) const
{
    id = GetHardwareId();
}
