#pragma once

// The base of every engine object with properties. Properties are read and
// written by key through the virtual operations below, and observed per
// class and key: the property objects live in the class's table, so an
// observer registered through one object hears every object of the class
// (and of its subclasses) and tells them apart by the object id passed with
// each notification. The program uses this interface across the library
// boundary.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KVOItem.h"
#include "KVObserver.h"
#include "MixoraExport.h"
#include "ZRAVPropertyKVPair.h"
#include "ZRAVResult.h"
#include "ZRCSizeInteger.h"

class KVCMap;
class KVCProperty;

class MIXORA_API ZRAVObject : public KVObserver, public std::enable_shared_from_this<ZRAVObject>
{
public:
    // The table is that of the object's class; objects without properties
    // (pins) pass none.
    ZRAVObject(const std::string& friendlyName, KVCMap* properties);
    // A copy keeps the object id of its source.
    ZRAVObject(const ZRAVObject& other);
    ZRAVObject& operator=(const ZRAVObject& other);
    ~ZRAVObject() override;

    using KVObserver::UpdateObserver;
    // Objects that watch other objects override this; the base ignores it.
    void UpdateObserver(const std::string& objectId, ZRAVPropertyKVPair pair, KVCProperty* property) override;

    virtual bool IsReadOnlyProperty(const std::string& key) const;
    virtual bool HasProperty(const std::string& key) const;

    // Setters notify the key's observers when the value changes, or always
    // when force is set. Getters of a key the class lacks log a warning and
    // return the type's default.
    virtual void SetIntProperty(const std::string& key, int64_t value, bool force = false);
    virtual int64_t GetIntProperty(const std::string& key);
    virtual void SetDoubleProperty(const std::string& key, double value, bool force = false);
    virtual double GetDoubleProperty(const std::string& key);
    virtual void SetStringProperty(const std::string& key, const std::string& value, bool force = false);
    virtual std::string GetStringProperty(const std::string& key);
    virtual void SetJsonProperty(const std::string& key, const std::string& value, bool force = false);
    virtual std::string GetJsonProperty(const std::string& key);
    virtual void SetSizeProperty(const std::string& key, const ZRCSizeInteger& value, bool force = false);
    virtual ZRCSizeInteger GetSizeProperty(const std::string& key);
    virtual void SetBoolProperty(const std::string& key, bool value, bool force = false);
    virtual bool GetBoolProperty(const std::string& key);
    virtual void SetDataProperty(const std::string& key, const std::vector<uint8_t>& value, bool force = false);
    virtual std::vector<uint8_t> GetDataProperty(const std::string& key);

    // Runs a "(Cmd) " key: sets it to true with force.
    virtual void ExecuteCommandProperty(const std::string& key);

    // Serve keys the table lacks; the base knows none.
    virtual ZRAVResult DefaultPropertySetter(const ZRAVPropertyKVPair& pair);
    virtual ZRAVResult DefaultPropertyGetter(ZRAVPropertyKVPair& pair);

    // An empty key means the wildcard key "Common Observer", which only
    // classes with that entry accept. A key the class lacks is ignored.
    virtual void AddObserver(const KVOItem& item, const std::string& key);
    virtual void RemoveObserver(const KVOItem& item, const std::string& key);
    virtual bool HasObserver(const std::string& key) const;

    std::string GetObjectID();
    std::string GetObjectID() const;
    std::string GetFriendlyName() const;
    // Does not notify.
    void SetFriendlyName(const std::string& friendlyName);
    KVCMap* GetObjectProperties() const;

    // Logs the table at INF; with values the object must be owned by a
    // shared pointer (std::bad_weak_ptr otherwise).
    void DumpProperties(const char* title, bool withValues);

    static ZRAVResult GetPropertyFromObject(std::shared_ptr<ZRAVObject> object, ZRAVPropertyKVPair& pair);
    static ZRAVResult SetPropertyOnObject(std::shared_ptr<ZRAVObject> object, const ZRAVPropertyKVPair& pair);

protected:
    void NotifyObservers(KVCProperty* property, const ZRAVPropertyKVPair& pair);
    void NotifyPropertyObservers(const ZRAVPropertyKVPair& pair);

    // The root class table: "Object ID" and "Friendly Name".
    static KVCMap* GetMyObjectProperties();

private:
    KVCProperty* FindProperty(const std::string& key) const;
    KVCProperty* FindTyped(const std::string& key, KVCPropertyType type) const;

    std::string m_friendlyName;
    std::string m_objectId;
    KVCMap* m_properties;
};
