#pragma once

// A class's property table: key (exact, case-sensitive) to property. It does
// not own the properties. A class table starts as a copy of its parent's,
// so both share the parent's property objects, and adds its own.
//
// A class builds its table once, inside the thread-safe initialisation of
// a function-local static:
//
//   KVCMap* MyUnit::GetMyObjectProperties()
//   {
//       static KVCMap* table = KVCMap::Derive(ZRAVUnit::GetMyObjectProperties(), [](KVCMap& map) {
//           map.Add(new KVCDoubleProperty<MyUnit>(kKeyGain, KVCAccessReadWrite, &MyUnit::SetGain, &MyUnit::GetGain));
//       });
//       return table;
//   }

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class KVCProperty;
class ZRAVObject;

class KVCMap : public std::unordered_map<std::string, KVCProperty*>
{
public:
    // A new table (never freed) holding the parent's entries, then filled
    // by fill. parent may be null (the root table).
    static KVCMap* Derive(const KVCMap* parent, const std::function<void(KVCMap&)>& fill);

    // Stores the property under its key, replacing an inherited entry. The
    // property lives until the process ends.
    void Add(KVCProperty* property);

    KVCProperty* Find(const std::string& key) const;

    // The table as text, one line per key; with an object, its current
    // values too.
    std::string GetContentString(const std::string& prefix, const std::shared_ptr<ZRAVObject>& object = nullptr) const;

    // Logs GetContentString at the given level on the channel "KVC".
    void Dump(const char* title, const std::shared_ptr<ZRAVObject>& object, int level) const;

    // The name of a property type as the text form prints it.
    static const char* TypeName(int type);
};
