#pragma once

// One property of a class: knows how to read and write its value on an
// object of that class, and holds the property's observers and lock. The
// property objects of a class table are shared by every object of the class
// and by the tables of its subclasses; they live until the process ends.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "KVOItem.h"
#include "ZRAVObject.h"
#include "ZRAVPropertyKVPair.h"
#include "ZRCSizeInteger.h"
#include "ZonThreadMutex.h"

class KVCProperty
{
public:
    // Settable and gettable: read-write; settable only: write-only; gettable
    // only: read-only; neither: read-write.
    KVCProperty(const std::string& key, KVCPropertyType type, bool settable, bool gettable);
    KVCProperty(const std::string& key, KVCPropertyType type, KVCAccessMode access);
    virtual ~KVCProperty();

    KVCProperty(const KVCProperty&) = delete;
    KVCProperty& operator=(const KVCProperty&) = delete;

    // Value slots; the base stores nothing and reads the type's default.
    virtual void SetInt(ZRAVObject* object, int64_t value);
    virtual int64_t GetInt(ZRAVObject* object);
    virtual void SetDouble(ZRAVObject* object, double value);
    virtual double GetDouble(ZRAVObject* object);
    virtual void SetString(ZRAVObject* object, const std::string& value);
    virtual std::string GetString(ZRAVObject* object);
    virtual void SetJson(ZRAVObject* object, const std::string& value);
    virtual std::string GetJson(ZRAVObject* object);
    virtual void SetSize(ZRAVObject* object, const ZRCSizeInteger& value);
    virtual ZRCSizeInteger GetSize(ZRAVObject* object);
    virtual void SetBool(ZRAVObject* object, bool value);
    virtual bool GetBool(ZRAVObject* object);
    virtual void SetData(ZRAVObject* object, const std::vector<uint8_t>& value);
    virtual std::vector<uint8_t> GetData(ZRAVObject* object);

    // An item equal to one already registered is not added again.
    virtual void AddObserver(const KVOItem& item);
    // Removes every registered item equal to the given one.
    virtual void RemoveObserver(const KVOItem& item);
    virtual void Lock();
    virtual void Unlock();
    // The registrations; the caller holds the lock.
    virtual std::list<KVOItem>& GetObservers();

    const std::string& GetKey() const { return m_key; }
    KVCPropertyType GetType() const { return m_type; }
    KVCAccessMode GetAccessMode() const { return m_access; }

    // Number of live registrations (lapsed weak ones included).
    size_t GetObserverCount();
    bool HasObservers();

    // Calls every registration with the object id and the pair, under the
    // lock; changed is the property handed to weak registrations. Observers
    // may add or remove registrations of this property from inside the
    // call: removed ones are not called again, added ones wait for the next
    // pass.
    void NotifyItems(const std::string& objectId, const ZRAVPropertyKVPair& pair, KVCProperty* changed);

private:
    // Erases the items cleared during passes; the caller holds the lock.
    void PurgeCleared();

    std::string m_key;
    KVCPropertyType m_type;
    KVCAccessMode m_access;
    std::list<KVOItem> m_observers;
    CZonThreadMutex m_lock;
    // Depth of notification passes in progress on the owning thread; while
    // it is above 0, removed items are cleared in place instead of erased.
    int m_notifyDepth = 0;
    bool m_hasClearedItems = false;
};

// The entry of the wildcard key "Common Observer": holds observers only.
class KVOProperty : public KVCProperty
{
public:
    explicit KVOProperty(const std::string& key);
};

namespace KVCDetail
{
template <class V>
struct Param
{
    using Type = V;
};
template <>
struct Param<std::string>
{
    using Type = const std::string&;
};
template <>
struct Param<ZRCSizeInteger>
{
    using Type = const ZRCSizeInteger&;
};
} // namespace KVCDetail

// Common part of the typed properties: a setter and a getter of T. A
// read-only property may have no setter, a write-only one no getter; the
// getter may be const or not.
template <class T, class V, KVCPropertyType Kind>
class KVCValueProperty : public KVCProperty
{
public:
    using ParamType = typename KVCDetail::Param<V>::Type;
    using Setter = void (T::*)(ParamType);
    using Getter = V (T::*)() const;
    using MutableGetter = V (T::*)();

    KVCValueProperty(const std::string& key, KVCAccessMode access, Setter setter, Getter getter)
        : KVCProperty(key, Kind, access), m_setter(setter), m_getter(getter)
    {
    }
    KVCValueProperty(const std::string& key, KVCAccessMode access, Setter setter, MutableGetter getter)
        : KVCProperty(key, Kind, access), m_setter(setter), m_mutableGetter(getter)
    {
    }
    KVCValueProperty(const std::string& key, KVCAccessMode access, Setter setter, std::nullptr_t)
        : KVCProperty(key, Kind, access), m_setter(setter)
    {
    }

protected:
    void Store(ZRAVObject* object, ParamType value)
    {
        if (GetAccessMode() == KVCAccessReadOnly || m_setter == nullptr || object == nullptr)
            return;
        (static_cast<T*>(object)->*m_setter)(value);
    }

    V Load(ZRAVObject* object)
    {
        if (GetAccessMode() == KVCAccessWriteOnly || object == nullptr)
            return V();
        if (m_getter != nullptr)
            return (static_cast<const T*>(object)->*m_getter)();
        if (m_mutableGetter != nullptr)
            return (static_cast<T*>(object)->*m_mutableGetter)();
        return V();
    }

private:
    Setter m_setter = nullptr;
    Getter m_getter = nullptr;
    MutableGetter m_mutableGetter = nullptr;
};

template <class T>
class KVCIntProperty : public KVCValueProperty<T, int64_t, KVCTypeInteger>
{
public:
    using KVCValueProperty<T, int64_t, KVCTypeInteger>::KVCValueProperty;
    void SetInt(ZRAVObject* object, int64_t value) override { this->Store(object, value); }
    int64_t GetInt(ZRAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCDoubleProperty : public KVCValueProperty<T, double, KVCTypeDouble>
{
public:
    using KVCValueProperty<T, double, KVCTypeDouble>::KVCValueProperty;
    void SetDouble(ZRAVObject* object, double value) override { this->Store(object, value); }
    double GetDouble(ZRAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCStringProperty : public KVCValueProperty<T, std::string, KVCTypeString>
{
public:
    using KVCValueProperty<T, std::string, KVCTypeString>::KVCValueProperty;
    void SetString(ZRAVObject* object, const std::string& value) override { this->Store(object, value); }
    std::string GetString(ZRAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCJsonProperty : public KVCValueProperty<T, std::string, KVCTypeJSON>
{
public:
    using KVCValueProperty<T, std::string, KVCTypeJSON>::KVCValueProperty;
    void SetJson(ZRAVObject* object, const std::string& value) override { this->Store(object, value); }
    std::string GetJson(ZRAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCSizeProperty : public KVCValueProperty<T, ZRCSizeInteger, KVCTypeSize>
{
public:
    using KVCValueProperty<T, ZRCSizeInteger, KVCTypeSize>::KVCValueProperty;
    void SetSize(ZRAVObject* object, const ZRCSizeInteger& value) override { this->Store(object, value); }
    ZRCSizeInteger GetSize(ZRAVObject* object) override { return this->Load(object); }
};

template <class T>
class KVCBoolProperty : public KVCValueProperty<T, bool, KVCTypeBool>
{
public:
    using KVCValueProperty<T, bool, KVCTypeBool>::KVCValueProperty;
    void SetBool(ZRAVObject* object, bool value) override { this->Store(object, value); }
    bool GetBool(ZRAVObject* object) override { return this->Load(object); }
};
