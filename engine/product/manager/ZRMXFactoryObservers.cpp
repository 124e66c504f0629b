/*
 * Creates the platform's device and power observers on the calling thread and keeps only those
 * whose Init succeeds. AddInitialised tags each device observer with its notification kind before
 * adding it. CreateDeviceObservers fixes the order: an endpoint observer of kind 3, the
 * window-based observer of kind 1, then a second endpoint observer of kind 2. The two endpoint
 * observers differ only in their kind.
 */
#include "ZRMXFactory.h"

#include "ZRMXDeviceObserverWindows.h"
#include "ZRMXDeviceObserverWindowsWASAPI.h"
#include "ZRMXPowerStateObserverWindows.h"

namespace ZRMXFactory
{

namespace
{

void AddInitialised(std::vector<std::shared_ptr<ZRMXDeviceObserverBase>>& observers,
                    std::shared_ptr<ZRMXDeviceObserverBase> observer, int kind)
{
    // An observer whose Init fails is dropped here and never gets a kind.
    if (observer->Init().Succeeded())
    {
        observer->SetNotification(kind);
        observers.push_back(std::move(observer));
    }
}

} // namespace

std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> CreateDeviceObservers()
{
    std::vector<std::shared_ptr<ZRMXDeviceObserverBase>> observers;
    AddInitialised(observers, std::make_shared<ZRMXDeviceObserverWindowsWASAPI>(), 3);
    AddInitialised(observers, std::make_shared<ZRMXDeviceObserverWindows>(), 1);
    AddInitialised(observers, std::make_shared<ZRMXDeviceObserverWindowsWASAPI>(), 2);
    return observers;
}

std::shared_ptr<ZRMXPowerStateObserverBase> CreatePowerStateObserver()
{
    auto observer = std::make_shared<ZRMXPowerStateObserverWindows>();
    // On failure the caller gets an empty pointer, and the failed observer is released when this
    // function returns.
    if (observer->Init().Failed())
        return nullptr;
    return observer;
}

} // namespace ZRMXFactory
