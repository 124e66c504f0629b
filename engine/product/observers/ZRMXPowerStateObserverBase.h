#pragma once

// The power-state observer: like a device observer, with the key
// "PowerState ObserverNotification"; it fires 1 when the computer suspends
// and 0 when it resumes.

#include "ZRMXDeviceObserverBase.h"

class ZRMXPowerStateObserverBase : public ZRMXDeviceObserverBase
{
public:
    ZRMXPowerStateObserverBase(const std::string& name, KVCMap* properties);

protected:
    static KVCMap* GetMyObjectProperties();
    const std::string& NotificationKey() const override;
};
