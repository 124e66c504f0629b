#pragma once

// The manager's protected parts that the engine's tests look at: the mixers
// with their units, and the main-microphone cache that the device delegate
// refreshes on a notification thread.

#include "ZRMXManager.h"
#include "ZRMXMixerBase.h"

#include <memory>

class ZRMXManagerTestAccess
{
public:
    static std::shared_ptr<ZRMXMixerBase> Mixer(ZRMXMixerType type)
    {
        return ZRMXManager::GetZRMXManager()->GetMixerForType(type);
    }
    static void RefreshMicrophoneCache() { ZRMXManager::GetZRMXManager()->UpdateMainMicrophoneCache(); }
};
