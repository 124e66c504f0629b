/*
 * Builds per-class property tables, registers their property objects for the process lifetime, and
 * renders a table as text. Derive copies the parent's key-to-pointer entries into a new table and
 * runs the fill callback, whose Add calls replace inherited keys. GetContentString walks the
 * table, printing each key and type name and, given an object, reading each value through the
 * property's typed getter; Dump logs that text.
 */
#include "KVCMap.h"

#include <iomanip>
#include <mutex>
#include <sstream>
#include <vector>

#include "KVCProperty.h"
#include "ZRAVObject.h"
#include "ZonLog.h"

ZON_LOG_CHANNEL("ZRAVObject");

namespace
{
// Frames the dump text above and below.
const std::string kRule(60, '-');

// Property objects live until the process ends. Keeping every one reachable
// from here keeps leak checkers quiet about them.
void KeepForProcessLifetime(KVCProperty* property)
{
    // Both are heap objects that are never deleted, so they survive static destruction; the mutex
    // serialises tables of different classes being built on different threads.
    static std::mutex* lock = new std::mutex;
    static std::vector<KVCProperty*>* all = new std::vector<KVCProperty*>;
    std::lock_guard<std::mutex> hold(*lock);
    all->push_back(property);
}

// Observer properties print their registration count rather than a value read from the object;
// None and unknown types print nothing.
void AppendValue(std::ostringstream& out, KVCProperty& property, ZRAVObject* object)
{
    switch (property.GetType())
    {
    case KVCTypeInteger:
        out << property.GetInt(object);
        break;
    case KVCTypeDouble:
        out << property.GetDouble(object);
        break;
    case KVCTypeString:
        out << property.GetString(object);
        break;
    case KVCTypeJSON:
        out << property.GetJson(object);
        break;
    case KVCTypeSize:
        out << property.GetSize(object).ToString();
        break;
    case KVCTypeBool:
        out << (property.GetBool(object) ? "true" : "false");
        break;
    case KVCTypeData:
        out << "Data(" << property.GetData(object).size() << ")";
        break;
    case KVCTypeObserver:
        out << property.GetObserverCount() << " item(s)";
        break;
    default:
        break;
    }
}
} // namespace

KVCMap* KVCMap::Derive(const KVCMap* parent, const std::function<void(KVCMap&)>& fill)
{
    KVCMap* map = new KVCMap;
    if (parent != nullptr)
        static_cast<std::unordered_map<std::string, KVCProperty*>&>(*map) = *parent;
    if (fill)
        fill(*map);
    return map;
}

void KVCMap::Add(KVCProperty* property)
{
    if (property == nullptr)
        return;
    KeepForProcessLifetime(property);
    (*this)[property->GetKey()] = property;
}

KVCProperty* KVCMap::Find(const std::string& key) const
{
    const auto it = find(key);
    return it == end() ? nullptr : it->second;
}

const char* KVCMap::TypeName(int type)
{
    switch (type)
    {
    case KVCTypeNone:
        return "None";
    case KVCTypeInteger:
        return "Integer";
    case KVCTypeDouble:
        return "Double";
    case KVCTypeString:
        return "String";
    case KVCTypeJSON:
        return "JSON";
    case KVCTypeSize:
        return "Size";
    case KVCTypeBool:
        return "Bool";
    case KVCTypeData:
        return "Data";
    case KVCTypeObserver:
        return "Observer";
    default:
        return "";
    }
}

std::string KVCMap::GetContentString(const std::string& prefix, const std::shared_ptr<ZRAVObject>& object) const
{
    std::ostringstream out;
    out << prefix << kRule;
    // Lines follow the unordered_map's iteration order, not key order.
    for (const auto& entry : *this)
    {
        KVCProperty* property = entry.second;
        // Key padded to 36 columns, type name to 9, then a space and the value; a key of "Gain"
        // with value 1.5 prints "Gain", 32 spaces, "Double", 3 spaces, a space, then "1.5".
        out << "\n"
            << prefix << "    " << std::left << std::setw(36) << entry.first << std::setw(9)
            << (property ? TypeName(property->GetType()) : "") << std::setw(0) << " ";
        if (!object || property == nullptr)
            continue;
        try
        {
            // A getter that throws leaves the line with key and type only and logs a warning.
            std::ostringstream value;
            AppendValue(value, *property, object.get());
            out << value.str();
        }
        catch (...)
        {
            ZON_WRN("KVCMap::GetContentString", "  WARN: Could not read property <%s>", entry.first.c_str());
        }
    }
    out << "\n" << prefix << kRule;
    return out.str();
}

void KVCMap::Dump(const char* title, const std::shared_ptr<ZRAVObject>& object, int level) const
{
    const std::string text = GetContentString(std::string(), object);
    dbgprintf_(level, "zon", "KVC", "KVCMap::Dump", "\n%s has \n%s", title ? title : "", text.c_str());
}
