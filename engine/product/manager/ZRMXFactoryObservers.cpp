#include "ZRMXFactory.h"

// The device and power observers are made here once their classes exist;
// until then the engine runs without device and power notifications.

namespace ZRMXFactory
{

std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> CreateDeviceObservers()
{
    return {};
}

std::shared_ptr<ZRMXPowerStateObserverBase> CreatePowerStateObserver()
{
    return nullptr;
}

} // namespace ZRMXFactory
