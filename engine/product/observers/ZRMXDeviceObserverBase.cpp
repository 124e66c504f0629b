/*
 * Publishes a single integer notification through a read-only int property, whose key
 * NotificationKey names. A caller stores a value with SetNotification and pushes it with Fire,
 * which sends nothing unless the last EnableNotification stored 1. Attach and Detach add and
 * remove raw observers on that same property. The power-state subclass overrides NotificationKey
 * and its table, so the same Attach, Detach and Fire act on its own key.
 */
#include "ZRMXDeviceObserverBase.h"
#include "ZRMXPowerStateObserverBase.h"

#include "KVCMap.h"
#include "KVCProperty.h"
#include "KVOItem.h"
#include "ZRMXConstants.h"

ZRMXDeviceObserverBase::ZRMXDeviceObserverBase(const std::string& name, KVCMap* properties)
    : ZRAVObject(name, properties)
{
}

KVCMap* ZRMXDeviceObserverBase::GetMyObjectProperties()
{
    using D = ZRMXDeviceObserverBase;
    static KVCMap* table = KVCMap::Derive(ZRAVObject::GetMyObjectProperties(),
                                          [](KVCMap& map) {
                                              map.Add(new KVCIntProperty<D>(kZRMXKeyDeviceObserverNotification,
                                                                            KVCAccessReadOnly, nullptr,
                                                                            &D::GetNotificationProperty));
                                          });
    return table;
}

const std::string& ZRMXDeviceObserverBase::NotificationKey() const
{
    return kZRMXKeyDeviceObserverNotification;
}

void ZRMXDeviceObserverBase::EnableNotification(int enabled)
{
    // Fire tests the stored value for exactly 1, so 0 or any other value keeps it silent.
    m_enabled.store(static_cast<int8_t>(enabled));
}

ZRAVResult ZRMXDeviceObserverBase::Attach(KVObserver* observer)
{
    // The key is looked up in the object's own table, so a subclass reaches its own key. A missing
    // key is reported before a null observer.
    KVCMap* table = GetObjectProperties();
    KVCProperty* property = table != nullptr ? table->Find(NotificationKey()) : nullptr;
    if (property == nullptr)
        return ZRAVResult(ZRAVResult::ErrNotFound);
    if (observer == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    property->AddObserver(KVOItem::FromRaw(observer));
    return ZRAVResult(ZRAVResult::Ok);
}

ZRAVResult ZRMXDeviceObserverBase::Detach(KVObserver* observer)
{
    KVCMap* table = GetObjectProperties();
    KVCProperty* property = table != nullptr ? table->Find(NotificationKey()) : nullptr;
    if (property == nullptr)
        return ZRAVResult(ZRAVResult::ErrNotFound);
    if (observer == nullptr)
        return ZRAVResult(ZRAVResult::ErrNullPointer);
    property->RemoveObserver(KVOItem::FromRaw(observer));
    return ZRAVResult(ZRAVResult::Ok);
}

void ZRMXDeviceObserverBase::SetNotification(int notification)
{
    // This only stores the value; nothing is sent until Fire.
    m_notification.store(notification);
}

void ZRMXDeviceObserverBase::Fire()
{
    // The property is read-only: the forced set stores nothing but notifies
    // every registration with the value.
    if (m_enabled.load() == 1)
        SetIntProperty(NotificationKey(), m_notification.load(), true);
}

ZRMXPowerStateObserverBase::ZRMXPowerStateObserverBase(const std::string& name, KVCMap* properties)
    : ZRMXDeviceObserverBase(name, properties)
{
}

KVCMap* ZRMXPowerStateObserverBase::GetMyObjectProperties()
{
    using P = ZRMXPowerStateObserverBase;
    // The power table derives from the object table, not from the device
    // observers': the two keys have separate listeners.
    static KVCMap* table = KVCMap::Derive(ZRAVObject::GetMyObjectProperties(),
                                          [](KVCMap& map) {
                                              map.Add(new KVCIntProperty<P>(kZRMXKeyPowerStateObserverNotification,
                                                                            KVCAccessReadOnly, nullptr,
                                                                            &P::GetNotificationProperty));
                                          });
    return table;
}

// This overrides the key that Attach, Detach and Fire use, so a power-state observer reaches only
// the listeners of the power key.
const std::string& ZRMXPowerStateObserverBase::NotificationKey() const
{
    return kZRMXKeyPowerStateObserverNotification;
}
