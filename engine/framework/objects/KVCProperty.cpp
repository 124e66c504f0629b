#include "KVCProperty.h"

#include <iterator>

namespace
{
KVCAccessMode AccessFromFlags(bool settable, bool gettable)
{
    if (settable && !gettable)
        return KVCAccessWriteOnly;
    if (gettable && !settable)
        return KVCAccessReadOnly;
    return KVCAccessReadWrite;
}

} // namespace

KVCProperty::KVCProperty(const std::string& key, KVCPropertyType type, bool settable, bool gettable)
    : m_key(key), m_type(type), m_access(AccessFromFlags(settable, gettable))
{
}

KVCProperty::KVCProperty(const std::string& key, KVCPropertyType type, KVCAccessMode access)
    : m_key(key), m_type(type), m_access(access)
{
}

KVCProperty::~KVCProperty()
{
    m_lock.Lock();
    m_observers.clear();
    m_lock.Unlock();
}

void KVCProperty::SetInt(ZRAVObject*, int64_t) {}
int64_t KVCProperty::GetInt(ZRAVObject*)
{
    return 0;
}
void KVCProperty::SetDouble(ZRAVObject*, double) {}
double KVCProperty::GetDouble(ZRAVObject*)
{
    return 0.0;
}
void KVCProperty::SetString(ZRAVObject*, const std::string&) {}
std::string KVCProperty::GetString(ZRAVObject*)
{
    return std::string();
}
void KVCProperty::SetJson(ZRAVObject*, const std::string&) {}
std::string KVCProperty::GetJson(ZRAVObject*)
{
    return std::string();
}
void KVCProperty::SetSize(ZRAVObject*, const ZRCSizeInteger&) {}
ZRCSizeInteger KVCProperty::GetSize(ZRAVObject*)
{
    return ZRCSizeInteger();
}
void KVCProperty::SetBool(ZRAVObject*, bool) {}
bool KVCProperty::GetBool(ZRAVObject*)
{
    return false;
}
void KVCProperty::SetData(ZRAVObject*, const std::vector<uint8_t>&) {}
std::vector<uint8_t> KVCProperty::GetData(ZRAVObject*)
{
    return std::vector<uint8_t>();
}

void KVCProperty::AddObserver(const KVOItem& item)
{
    if (item.IsUnset())
        return;
    Lock();
    bool present = false;
    for (auto it = m_observers.begin(); it != m_observers.end();)
    {
        // Weak registrations whose observer is gone can never be matched
        // again; drop them here so the list does not grow without bound.
        if (m_notifyDepth == 0 && it->HasLapsed())
        {
            it = m_observers.erase(it);
            continue;
        }
        if (item == *it)
            present = true;
        ++it;
    }
    if (!present)
        m_observers.push_back(item);
    Unlock();
}

void KVCProperty::RemoveObserver(const KVOItem& item)
{
    Lock();
    try
    {
        for (auto it = m_observers.begin(); it != m_observers.end();)
        {
            if (!(item == *it))
            {
                ++it;
                continue;
            }
            if (m_notifyDepth > 0)
            {
                // A pass is walking the list: clear the item in place, the
                // outermost pass erases it when it ends.
                *it = KVOItem();
                m_hasClearedItems = true;
                ++it;
            }
            else
            {
                it = m_observers.erase(it);
            }
        }
    }
    catch (...)
    {
    }
    Unlock();
}

void KVCProperty::Lock()
{
    m_lock.Lock();
}

void KVCProperty::Unlock()
{
    m_lock.Unlock();
}

std::list<KVOItem>& KVCProperty::GetObservers()
{
    return m_observers;
}

size_t KVCProperty::GetObserverCount()
{
    Lock();
    size_t count = 0;
    for (const KVOItem& item : m_observers)
    {
        if (!item.IsUnset())
            ++count;
    }
    Unlock();
    return count;
}

bool KVCProperty::HasObservers()
{
    return GetObserverCount() > 0;
}

void KVCProperty::NotifyItems(const std::string& objectId, const ZRAVPropertyKVPair& pair, KVCProperty* changed)
{
    // Holds the lock and one level of depth for the pass, also when an
    // observer throws; the outermost pass erases what was removed during it.
    struct Pass
    {
        explicit Pass(KVCProperty& p) : property(p)
        {
            property.Lock();
            ++property.m_notifyDepth;
        }
        ~Pass()
        {
            if (--property.m_notifyDepth == 0 && property.m_hasClearedItems)
                property.PurgeCleared();
            property.Unlock();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        KVCProperty& property;
    };

    Pass pass(*this);
    if (m_observers.empty())
        return;
    // Items appended during the pass come after this one and wait for the
    // next pass. Nothing is erased while a pass runs, so both iterators stay
    // valid.
    const auto last = std::prev(m_observers.end());
    for (auto it = m_observers.begin();; ++it)
    {
        if (std::shared_ptr<KVObserver> weak = it->weakObserver.lock())
        {
            weak->UpdateObserver(objectId, pair, changed);
        }
        else if (it->rawObserver != nullptr)
        {
            it->rawObserver->UpdateObserver(objectId, pair);
        }
        else if (it->sharedObserver)
        {
            // Keeps the observer alive even when it removes itself.
            std::shared_ptr<KVObserver> shared = it->sharedObserver;
            shared->UpdateObserver(objectId, pair);
        }
        if (it == last)
            break;
    }
}

void KVCProperty::PurgeCleared()
{
    for (auto it = m_observers.begin(); it != m_observers.end();)
    {
        if (it->IsUnset())
            it = m_observers.erase(it);
        else
            ++it;
    }
    m_hasClearedItems = false;
}

KVOProperty::KVOProperty(const std::string& key) : KVCProperty(key, KVCTypeObserver, KVCAccessReadOnly) {}
