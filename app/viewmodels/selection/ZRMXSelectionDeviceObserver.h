#pragma once

// The device observer of the selection view models: capture devices (kind 3)
// and the host's devices (kind 4) that came or went make the open popover's
// list follow. The engine calls the observer's function on its notifying
// thread; it only tests the notification and posts the work to the GUI
// thread, where a view model released in the meantime is skipped.
// Detaching waits for a notification that is running, so an owner that
// detaches in its destructor is never called afterwards.

#include "KVObserverDelegate.h"
#include "ZRAVPropertyKVPair.h"
#include "ZRMXAppHelpers.h"
#include "ZRMXConstants.h"
#include "ZRMXManager.h"

#include <QObject>
#include <QPointer>
#include <string>

namespace ZRMXSelectionDeviceObserver
{

// Whether a notification tells of devices that the selection lists show.
inline bool isListedDeviceChange(const std::string& key, int kind)
{
    return key == kZRMXKeyDeviceObserverNotification &&
           (kind == ZRMXDeviceNotificationOtherDevice || kind == ZRMXDeviceNotificationHost);
}

// Gives the observer its function, which runs owner->onDevicesChanged() on
// the GUI thread, and registers it for kinds 3 and 4.
template <typename Owner>
void attach(KVObserverDelegate& observer, Owner* owner, void (Owner::*onDevicesChanged)())
{
    QPointer<Owner> self(owner);
    observer.SetCallback(
        [self, onDevicesChanged](void*, const std::string&, ZRAVPropertyKVPair pair, KVCProperty*)
        {
            if (!isListedDeviceChange(pair.key, static_cast<int>(pair.GetInt())))
                return;
            ZRMXAppHelpers::runOnMainThread(
                [self, onDevicesChanged]()
                {
                    if (self)
                        (self.data()->*onDevicesChanged)();
                });
        },
        owner);
    ZRMXManager::GetZRMXManager()->AttachDeviceChangeObserver(&observer, ZRMXDeviceNotificationOtherDevice);
    ZRMXManager::GetZRMXManager()->AttachDeviceChangeObserver(&observer, ZRMXDeviceNotificationHost);
}

// Unregisters the observer (waiting for a running notification) and drops
// its function.
inline void detach(KVObserverDelegate& observer)
{
    ZRMXManager::GetZRMXManager()->DetachDeviceChangeObserver(&observer);
    observer.SetCallback(nullptr, nullptr);
}

} // namespace ZRMXSelectionDeviceObserver
