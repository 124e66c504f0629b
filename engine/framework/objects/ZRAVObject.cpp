/*
 * Gives every engine object a generated identifier, a friendly name and typed key-value access
 * through a property table (KVCMap). Typed getters and setters look a key up in the table and
 * require the property's type to match; otherwise they fall back to DefaultPropertyGetter or
 * DefaultPropertySetter. Setters store the value through the property, then notify that property's
 * observers first and those registered under the common observer entry second. Observers are
 * registered per key, with an empty key meaning the common entry. GetPropertyFromObject and
 * SetPropertyOnObject dispatch a generic key-value pair to the matching typed call.
 */
#include "ZRAVObject.h"

#include <cmath>

#include "KVCMap.h"
#include "KVCProperty.h"
#include "ZonLog.h"
#include "ZonUuid.h"

ZON_LOG_CHANNEL("ZRAVObject");

namespace
{
// Property key under which observers of every property are kept; an empty key in AddObserver or
// RemoveObserver means this entry.
const std::string kCommonObserverKey("Common Observer");
const std::string kObjectIdKey("Object ID");
const std::string kFriendlyNameKey("Friendly Name");

} // namespace

// Each new object gets a fresh identifier; the property table is only pointed to and may be null,
// in which case every lookup fails.
ZRAVObject::ZRAVObject(const std::string& friendlyName, KVCMap* properties)
    : m_friendlyName(friendlyName), m_objectId(ZonUuid_CreateString()), m_properties(properties)
{
}

// A copy keeps the same identifier as its source and shares its table; enable_shared_from_this is
// started afresh, so the copy is not tied to the source's owner.
ZRAVObject::ZRAVObject(const ZRAVObject& other)
    : KVObserver(other), std::enable_shared_from_this<ZRAVObject>(), m_friendlyName(other.m_friendlyName),
      m_objectId(other.m_objectId), m_properties(other.m_properties)
{
}

// Copies the name, the identifier and the table pointer, so both objects then report the same
// identifier.
ZRAVObject& ZRAVObject::operator=(const ZRAVObject& other)
{
    if (this != &other)
    {
        m_friendlyName = other.m_friendlyName;
        m_objectId = other.m_objectId;
        m_properties = other.m_properties;
    }
    return *this;
}

ZRAVObject::~ZRAVObject() = default;

// Does nothing here: an object registered as an observer ignores notifications unless its own
// class overrides this.
void ZRAVObject::UpdateObserver(const std::string&, ZRAVPropertyKVPair, KVCProperty*) {}

KVCMap* ZRAVObject::GetMyObjectProperties()
{
    // Built once on the first call, with no parent table, and kept for the life of the program;
    // because it is a function-local static, that first build runs only once even across threads.
    static KVCMap* table = KVCMap::Derive(
        nullptr,
        [](KVCMap& map)
        {
            // The identifier is read-only and has no setter; the cast chooses the const overload
            // of GetObjectID.
            map.Add(new KVCStringProperty<ZRAVObject>(
                kObjectIdKey, KVCAccessReadOnly, nullptr,
                static_cast<std::string (ZRAVObject::*)() const>(&ZRAVObject::GetObjectID)));
            map.Add(new KVCStringProperty<ZRAVObject>(kFriendlyNameKey, KVCAccessReadWrite,
                                                      &ZRAVObject::SetFriendlyName, &ZRAVObject::GetFriendlyName));
        });
    return table;
}

KVCProperty* ZRAVObject::FindProperty(const std::string& key) const
{
    return m_properties ? m_properties->Find(key) : nullptr;
}

KVCProperty* ZRAVObject::FindTyped(const std::string& key, KVCPropertyType type) const
{
    KVCProperty* property = FindProperty(key);
    // A property of another type counts as missing, so a typed getter or setter on it takes the
    // default path.
    return property != nullptr && property->GetType() == type ? property : nullptr;
}

bool ZRAVObject::IsReadOnlyProperty(const std::string& key) const
{
    KVCProperty* property = FindProperty(key);
    // An unknown key reports read-only, so callers treat it as not writable.
    return property == nullptr || property->GetAccessMode() == KVCAccessReadOnly;
}

bool ZRAVObject::HasProperty(const std::string& key) const
{
    return FindProperty(key) != nullptr;
}

// Getters: the table's property of the asked type, else the default getter,
// else a warning and the type's default.
#define ZRAV_OBJECT_GETTER(Method, KindCode, Slot, Type, PairField, Fallback, Name)                                    \
    Type ZRAVObject::Method(const std::string& key)                                                                    \
    {                                                                                                                  \
        if (KVCProperty* property = FindTyped(key, KindCode))                                                          \
            return property->Slot(this);                                                                               \
        ZRAVPropertyKVPair pair(KindCode, key);                                                                        \
        if (DefaultPropertyGetter(pair).Succeeded())                                                                   \
            return PairField;                                                                                          \
        ZON_WRN(Name, "No property handler for '%s' in <%s>", key.c_str(), m_friendlyName.c_str());                    \
        return Fallback;                                                                                               \
    }

// Example: GetIntProperty on a key held as a string finds no integer property and asks
// DefaultPropertyGetter; that answers not found here, so the call logs a warning and returns 0.
ZRAV_OBJECT_GETTER(GetIntProperty, KVCTypeInteger, GetInt, int64_t, pair.GetInt(), 0, "ZRAVObject::GetIntProperty")
ZRAV_OBJECT_GETTER(GetDoubleProperty, KVCTypeDouble, GetDouble, double, pair.GetDouble(), 0.0,
                   "ZRAVObject::GetDoubleProperty")
ZRAV_OBJECT_GETTER(GetStringProperty, KVCTypeString, GetString, std::string, pair.text, std::string(),
                   "ZRAVObject::GetStringProperty")
ZRAV_OBJECT_GETTER(GetJsonProperty, KVCTypeJSON, GetJson, std::string, pair.text, std::string(),
                   "ZRAVObject::GetJsonProperty")
ZRAV_OBJECT_GETTER(GetSizeProperty, KVCTypeSize, GetSize, ZRCSizeInteger, pair.size, ZRCSizeInteger(),
                   "ZRAVObject::GetSizeProperty")
ZRAV_OBJECT_GETTER(GetDataProperty, KVCTypeData, GetData, std::vector<uint8_t>, pair.data, std::vector<uint8_t>(),
                   "ZRAVObject::GetDataProperty")

#undef ZRAV_OBJECT_GETTER

bool ZRAVObject::GetBoolProperty(const std::string& key)
{
    // Takes the same path as the generated getters, but gives no warning when nothing answers.
    if (KVCProperty* property = FindTyped(key, KVCTypeBool))
        return property->GetBool(this);
    ZRAVPropertyKVPair pair(KVCTypeBool, key);
    if (DefaultPropertyGetter(pair).Succeeded())
        return pair.GetBool();
    return false;
}

namespace
{
// Builds the pair handed to observers or to the default setter; each overload fills the field its
// type uses.
ZRAVPropertyKVPair MakePair(KVCPropertyType type, const std::string& key, int64_t value)
{
    ZRAVPropertyKVPair pair(type, key);
    pair.SetInt(value);
    return pair;
}
ZRAVPropertyKVPair MakePair(KVCPropertyType type, const std::string& key, double value)
{
    ZRAVPropertyKVPair pair(type, key);
    pair.SetDouble(value);
    return pair;
}
ZRAVPropertyKVPair MakePair(KVCPropertyType type, const std::string& key, bool value)
{
    ZRAVPropertyKVPair pair(type, key);
    pair.SetBool(value);
    return pair;
}
ZRAVPropertyKVPair MakePair(KVCPropertyType type, const std::string& key, const std::string& value)
{
    ZRAVPropertyKVPair pair(type, key);
    pair.text = value;
    return pair;
}
ZRAVPropertyKVPair MakePair(KVCPropertyType type, const std::string& key, const ZRCSizeInteger& value)
{
    ZRAVPropertyKVPair pair(type, key);
    pair.size = value;
    return pair;
}
ZRAVPropertyKVPair MakePair(KVCPropertyType type, const std::string& key, const std::vector<uint8_t>& value)
{
    ZRAVPropertyKVPair pair(type, key);
    pair.data = value;
    return pair;
}

template <class V>
bool Differs(const V& current, const V& next)
{
    // Uses only operator==, so a value type the setters pass needs no operator!=.
    return !(current == next);
}
// NaN never equals anything, itself included.
template <>
bool Differs<double>(const double& current, const double& next)
{
    // Example: current 1.0 and next 1.0 do not differ, so nothing is stored; if either value is
    // NaN they always differ, so setting NaN stores and notifies every time.
    return current != next || std::isnan(current) || std::isnan(next);
}
} // namespace

// Setters: a key the table lacks (or of another type) goes to the default
// setter; otherwise the value is stored and the observers told when it
// changed or force is set. A read-only property stores nothing but its
// observers are still told, which is how owners announce such values.
#define ZRAV_OBJECT_SETTER(Method, KindCode, GetSlot, SetSlot, ParamType, ValueType)                                   \
    void ZRAVObject::Method(const std::string& key, ParamType value, bool force)                                       \
    {                                                                                                                  \
        KVCProperty* property = FindTyped(key, KindCode);                                                              \
        if (property == nullptr)                                                                                       \
        {                                                                                                              \
            DefaultPropertySetter(MakePair(KindCode, key, value));                                                     \
            return;                                                                                                    \
        }                                                                                                              \
        if (!force && !Differs<ValueType>(property->GetSlot(this), value))                                             \
            return;                                                                                                    \
        property->SetSlot(this, value);                                                                                \
        NotifyObservers(property, MakePair(KindCode, key, value));                                                     \
    }

// Example: SetIntProperty(key, 5, false) on a property already at 5 returns without notifying;
// with force true it stores 5 again and notifies. The result of DefaultPropertySetter is not
// passed on.
ZRAV_OBJECT_SETTER(SetIntProperty, KVCTypeInteger, GetInt, SetInt, int64_t, int64_t)
ZRAV_OBJECT_SETTER(SetDoubleProperty, KVCTypeDouble, GetDouble, SetDouble, double, double)
ZRAV_OBJECT_SETTER(SetStringProperty, KVCTypeString, GetString, SetString, const std::string&, std::string)
ZRAV_OBJECT_SETTER(SetJsonProperty, KVCTypeJSON, GetJson, SetJson, const std::string&, std::string)
ZRAV_OBJECT_SETTER(SetSizeProperty, KVCTypeSize, GetSize, SetSize, const ZRCSizeInteger&, ZRCSizeInteger)
ZRAV_OBJECT_SETTER(SetBoolProperty, KVCTypeBool, GetBool, SetBool, bool, bool)
ZRAV_OBJECT_SETTER(SetDataProperty, KVCTypeData, GetData, SetData, const std::vector<uint8_t>&, std::vector<uint8_t>)

#undef ZRAV_OBJECT_SETTER

void ZRAVObject::ExecuteCommandProperty(const std::string& key)
{
    // Forcing makes each call notify even when the value is already true, so a command fires every
    // time it is executed.
    SetBoolProperty(key, true, true);
}

ZRAVResult ZRAVObject::DefaultPropertySetter(const ZRAVPropertyKVPair&)
{
    // Both defaults answer not found here, which sends the typed getters to their warning and
    // default value and makes the setters do nothing for unknown keys.
    return ZRAVResult::ErrNotFound;
}

ZRAVResult ZRAVObject::DefaultPropertyGetter(ZRAVPropertyKVPair&)
{
    return ZRAVResult::ErrNotFound;
}

void ZRAVObject::AddObserver(const KVOItem& item, const std::string& key)
{
    // A key the table lacks drops the registration without any report.
    if (KVCProperty* property = FindProperty(key.empty() ? kCommonObserverKey : key))
        property->AddObserver(item);
}

void ZRAVObject::RemoveObserver(const KVOItem& item, const std::string& key)
{
    if (KVCProperty* property = FindProperty(key.empty() ? kCommonObserverKey : key))
        property->RemoveObserver(item);
}

bool ZRAVObject::HasObserver(const std::string& key) const
{
    // The key is used as given; an empty key is not mapped to the common entry here.
    KVCProperty* property = FindProperty(key);
    return property != nullptr && property->HasObservers();
}

std::string ZRAVObject::GetObjectID()
{
    return m_objectId;
}

std::string ZRAVObject::GetObjectID() const
{
    return m_objectId;
}

std::string ZRAVObject::GetFriendlyName() const
{
    return m_friendlyName;
}

void ZRAVObject::SetFriendlyName(const std::string& friendlyName)
{
    m_friendlyName = friendlyName;
}

KVCMap* ZRAVObject::GetObjectProperties() const
{
    return m_properties;
}

void ZRAVObject::DumpProperties(const char* title, bool withValues)
{
    if (m_properties == nullptr)
        return;
    // Dumping values calls shared_from_this, so the object must already be owned by a
    // std::shared_ptr at that point.
    if (withValues)
        m_properties->Dump(title, shared_from_this(), ZON_LOG_INF);
    else
        m_properties->Dump(title, nullptr, ZON_LOG_INF);
}

ZRAVResult ZRAVObject::GetPropertyFromObject(std::shared_ptr<ZRAVObject> object, ZRAVPropertyKVPair& pair)
{
    if (!object)
        return ZRAVResult::ErrNotFound;
    // Data properties are not dispatched and give ErrNotImplemented; a found object otherwise
    // reports Ok, even when the getter fell back to a default value.
    switch (pair.type)
    {
    case KVCTypeInteger:
        pair.SetInt(object->GetIntProperty(pair.key));
        break;
    case KVCTypeDouble:
        pair.SetDouble(object->GetDoubleProperty(pair.key));
        break;
    case KVCTypeString:
        pair.text = object->GetStringProperty(pair.key);
        break;
    case KVCTypeJSON:
        pair.text = object->GetJsonProperty(pair.key);
        break;
    case KVCTypeSize:
        pair.size = object->GetSizeProperty(pair.key);
        break;
    case KVCTypeBool:
        pair.SetBool(object->GetBoolProperty(pair.key));
        break;
    default:
        return ZRAVResult::ErrNotImplemented;
    }
    return ZRAVResult::Ok;
}

ZRAVResult ZRAVObject::SetPropertyOnObject(std::shared_ptr<ZRAVObject> object, const ZRAVPropertyKVPair& pair)
{
    if (!object)
        return ZRAVResult::ErrNotFound;
    // Passes force false, so a pair equal to the stored value neither stores nor notifies; data
    // properties give ErrNotImplemented.
    switch (pair.type)
    {
    case KVCTypeInteger:
        object->SetIntProperty(pair.key, pair.GetInt(), false);
        break;
    case KVCTypeDouble:
        object->SetDoubleProperty(pair.key, pair.GetDouble(), false);
        break;
    case KVCTypeString:
        object->SetStringProperty(pair.key, pair.text, false);
        break;
    case KVCTypeJSON:
        object->SetJsonProperty(pair.key, pair.text, false);
        break;
    case KVCTypeSize:
        object->SetSizeProperty(pair.key, pair.size, false);
        break;
    case KVCTypeBool:
        object->SetBoolProperty(pair.key, pair.GetBool(), false);
        break;
    default:
        return ZRAVResult::ErrNotImplemented;
    }
    return ZRAVResult::Ok;
}

void ZRAVObject::NotifyObservers(KVCProperty* property, const ZRAVPropertyKVPair& pair)
{
    if (property == nullptr)
        return;
    // The property's own observers are told first and the common entry's second; both receive the
    // changed property, not the common one.
    property->NotifyItems(m_objectId, pair, property);
    KVCProperty* wildcard = FindProperty(kCommonObserverKey);
    // The common entry is told only when it is an observer-type property.
    if (wildcard != nullptr && wildcard->GetType() == KVCTypeObserver)
        wildcard->NotifyItems(m_objectId, pair, property);
}

void ZRAVObject::NotifyPropertyObservers(const ZRAVPropertyKVPair& pair)
{
    // Announces a value without storing it; unlike the setters, this does not check the property's
    // type against the pair's type.
    if (KVCProperty* property = FindProperty(pair.key))
        NotifyObservers(property, pair);
}
