#pragma once

// The manager's protected parts that the engine's tests look at: the mixers
// with their units, the main-microphone cache that the device delegate
// refreshes on a notification thread, the device-observer list and the two
// locks.

#include "ZRMXDeviceObserverBase.h"
#include "ZRMXManager.h"
#include "ZRMXMixerBase.h"

#include <memory>
#include <thread>

class ZRMXManagerTestAccess
{
public:
    static std::shared_ptr<ZRMXMixerBase> Mixer(ZRMXMixerType type)
    {
        return ZRMXManager::GetZRMXManager()->GetMixerForType(type);
    }
    static void RefreshMicrophoneCache() { ZRMXManager::GetZRMXManager()->UpdateMainMicrophoneCache(); }

    // One more device observer in the manager's list, as if Init had made it.
    static void AddDeviceObserver(std::shared_ptr<ZRMXDeviceObserverBase> observer)
    {
        ZRMXManager* manager = ZRMXManager::GetZRMXManager();
        CZonThreadMutexLock hold(manager->m_microphoneMutex);
        manager->m_deviceObservers.push_back(std::move(observer));
    }
    // Whether another thread could take the mixer lock and the microphone
    // lock at this moment (neither is held by anyone).
    static bool LocksAreFree()
    {
        ZRMXManager* manager = ZRMXManager::GetZRMXManager();
        bool free = false;
        std::thread other(
            [&]
            {
                for (CZonThreadMutex* mutex : {&manager->m_mixerMutex, &manager->m_microphoneMutex})
                {
                    if (!mutex->TryLock())
                        return;
                    mutex->Unlock();
                }
                free = true;
            });
        other.join();
        return free;
    }
};
