#pragma once

// An engine object with one integer property, "Device ObserverNotification",
// whose observers hear the observer's kind each time it fires: a listener
// learns which family of devices changed and looks up the rest itself. The
// property is read-only and always reads 0; the value travels in the
// notification only.
//
// Registrations belong to the class's property, not to one object: a
// listener attached through any device observer hears every device observer
// and tells them apart by the object id or the value it receives.
//
// Fire notifies synchronously on the calling thread. EnableNotification may
// come from any thread (the firmware update turns notifications off).

#include "ZRAVObject.h"
#include "ZRAVResult.h"

#include <atomic>
#include <cstdint>
#include <string>

class KVObserver;

class ZRMXDeviceObserverBase : public ZRAVObject
{
public:
    ZRMXDeviceObserverBase(const std::string& name, KVCMap* properties);
    ~ZRMXDeviceObserverBase() override = default;

    virtual ZRAVResult Init() = 0;
    virtual void Deinit() = 0;
    virtual bool IsEndpointObserver() = 0;
    // Fire notifies only while the value is exactly 1.
    virtual void EnableNotification(int enabled);
    // Registers (removes) a plain pointer on the notification key: Ok, -13
    // when the class has no such key, -2 for a null observer.
    virtual ZRAVResult Attach(KVObserver* observer);
    virtual ZRAVResult Detach(KVObserver* observer);
    virtual void SetNotification(int notification);
    virtual void Fire();

    // The device observer's kind (the manager filters attach requests by it).
    int GetNotification() const { return m_notification.load(); }

protected:
    static KVCMap* GetMyObjectProperties();
    int64_t GetNotificationProperty() const { return 0; }

    // The key Attach, Detach and Fire use.
    virtual const std::string& NotificationKey() const;

private:
    std::atomic<int32_t> m_notification{0};
    std::atomic<int8_t> m_enabled{1};
};
