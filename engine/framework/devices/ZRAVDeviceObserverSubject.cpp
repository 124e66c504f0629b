/*
 * Gives device-change subjects their two read-only Bool observer keys and routes registration and
 * notification through the object's property table. KeyFor picks the key from the internal flag,
 * GetMyObjectProperties builds the derived table, and the add, remove and notify calls each look
 * that key up in the table the object was built with.
 */
#include "ZRAVDeviceObserverSubject.h"

#include "KVCMap.h"
#include "KVCProperty.h"
#include "KVOItem.h"
#include "ZRAVConstants.h"

namespace
{
const std::string& KeyFor(bool internal)
{
    return internal ? kZRAVKeyDeviceObserverChangeInternal : kZRAVKeyDeviceObserverChange;
}
} // namespace

ZRAVDeviceObserverSubject::ZRAVDeviceObserverSubject(const std::string& name, KVCMap* properties)
    : ZRAVUnit(name, properties, 0, 0)
{
}

ZRAVDeviceObserverSubject::~ZRAVDeviceObserverSubject() = default;

KVCMap* ZRAVDeviceObserverSubject::GetMyObjectProperties()
{
    // A function-local static, so the derived table is built once on first call and shared by
    // every subject; both keys read through the same getter.
    static KVCMap* table = KVCMap::Derive(ZRAVUnit::GetMyObjectProperties(),
                                          [](KVCMap& map)
                                          {
                                              map.Add(new KVCBoolProperty<ZRAVDeviceObserverSubject>(
                                                  kZRAVKeyDeviceObserverChangeInternal, KVCAccessReadOnly, nullptr,
                                                  &ZRAVDeviceObserverSubject::GetDeviceObserverChange));
                                              map.Add(new KVCBoolProperty<ZRAVDeviceObserverSubject>(
                                                  kZRAVKeyDeviceObserverChange, KVCAccessReadOnly, nullptr,
                                                  &ZRAVDeviceObserverSubject::GetDeviceObserverChange));
                                          });
    return table;
}

ZRAVResult ZRAVDeviceObserverSubject::AddDeviceObserver(KVObserver* observer, bool internal)
{
    KVCMap* table = GetObjectProperties();
    if (table == nullptr)
        return ZRAVResult::ErrNotFound;
    // A subject built with a table lacking the key, such as the plain unit table, gets ErrNotFound
    // here.
    KVCProperty* property = table->Find(KeyFor(internal));
    if (property == nullptr)
        return ZRAVResult::ErrNotFound;
    property->AddObserver(KVOItem::FromRaw(observer));
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVDeviceObserverSubject::RemoveDeviceObserver(KVObserver* observer, bool internal)
{
    KVCMap* table = GetObjectProperties();
    if (table == nullptr)
        return ZRAVResult::ErrNotFound;
    KVCProperty* property = table->Find(KeyFor(internal));
    if (property == nullptr)
        return ZRAVResult::ErrNotFound;
    property->RemoveObserver(KVOItem::FromRaw(observer));
    return ZRAVResult::Ok;
}

void ZRAVDeviceObserverSubject::NotifyDeviceObservers(bool internal)
{
    // Writing true to the key is what reaches its observers; the getter still reports false
    // afterwards.
    SetBoolProperty(KeyFor(internal), true, true);
}
